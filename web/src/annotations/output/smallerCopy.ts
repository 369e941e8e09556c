// A scaled-down PNG of the rendered output, for the copy menu's smaller copy.
import type { ColorSpace } from '../model/types';
import { context2d, encodeCanvas, loadImage, RenderError, RENDER_FAILED, RENDERER_UNAVAILABLE } from './flatten';
import { describePngColor } from './pngColor';

export const SMALLER_SCALES: readonly number[] = [10, 20, 30, 40, 50, 60, 70, 80, 90];
export const DEFAULT_SMALLER_SCALE = 50;
export const SMALLER_MAX_PIXELS = 100_000_000;

/** The size at `scale` percent, or null when it is not a drawable size. */
export function smallerSize(width: number, height: number, scale: number): { width: number; height: number } | null {
  const w = Math.max(1, Math.round((width * scale) / 100));
  const h = Math.max(1, Math.round((height * scale) / 100));
  if (!Number.isInteger(w) || !Number.isInteger(h) || w < 1 || h < 1 || w * h > SMALLER_MAX_PIXELS) return null;
  return { width: w, height: h };
}

export async function smallerPng(png: Uint8Array, scale: number, colorSpace: ColorSpace): Promise<{ bytes: Uint8Array; width: number; height: number }> {
  const url = URL.createObjectURL(new Blob([png as BlobPart], { type: 'image/png' }));
  try {
    const image = await loadImage(url);
    const size = smallerSize(image.naturalWidth, image.naturalHeight, scale);
    if (!size) throw new RenderError(RENDER_FAILED);
    const made = context2d(size.width, size.height, colorSpace);
    if (!made) throw new RenderError(RENDERER_UNAVAILABLE);
    made.ctx.imageSmoothingEnabled = true;
    made.ctx.imageSmoothingQuality = 'high';
    made.ctx.drawImage(image, 0, 0, size.width, size.height);
    const bytes = describePngColor(await encodeCanvas(made.canvas, 'png'), colorSpace);
    return { bytes, ...size };
  } finally {
    URL.revokeObjectURL(url);
  }
}
