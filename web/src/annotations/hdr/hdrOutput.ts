// The HDR side of an output: the size an HDR file may have, the grey gain mask
// that tells the native encoder how much brighter each pixel is, and the SDR
// frame it goes with.
import type { AnnotationDocument } from '../model/types';
import { buildRenderList, type Primitive } from '../render/renderList';
import { drawPrimitive, type WindowOptions } from '../render/draw';
import { pixelRectOf } from '../render/pixelEffects';
import { backgroundLayout, normalizedBackground, type Background } from '../../settings/BackgroundSettingsControl/backgroundLayout';
import { contentShape, encodeCanvas, renderOutputCanvas, loadImage } from '../output/flatten';

export const HDR_MAX_SIDE = 8192;
export const HDR_MAX_PIXELS = 16_777_216;
export const HDR_TOO_LARGE = 'HDR supports up to 8192 px per edge and 16,777,216 pixels. Crop the image or reduce the background padding.';
export const HDR_MASK_FAILED = 'HDR mask failed.';
export const HDR_CANVAS_UNAVAILABLE = 'HDR canvas unavailable.';

export class HdrSizeError extends Error {
  override name = 'HdrSizeError';
  constructor() {
    super(HDR_TOO_LARGE);
  }
}

export const hdrSizeAllowed = (w: number, h: number) =>
  Number.isInteger(w) && Number.isInteger(h) && w > 0 && h > 0 && w <= HDR_MAX_SIDE && h <= HDR_MAX_SIDE && w * h <= HDR_MAX_PIXELS;

export function checkHdrSize(w: number, h: number): void {
  if (!hdrSizeAllowed(w, h)) throw new HdrSizeError();
}

/** The output size of a document on a background. */
export function outputSize(document: AnnotationDocument, background: Background | null) {
  const list = buildRenderList(document);
  if (!background || background.kind === 'original') return { width: list.width, height: list.height };
  const layout = backgroundLayout(list.width, list.height, background);
  return { width: layout.outputWidthPixels, height: layout.outputHeightPixels };
}

/** Mask grey for a gain of 1..4; the renderer reads it back as 1 + 3m. */
export const maskLevel = (gain: number) => Math.round(((gain - 1) / 3) * 255);

function canvas(width: number, height: number): { canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D } {
  const c = document.createElement('canvas');
  c.width = width;
  c.height = height;
  const ctx = c.getContext('2d', { willReadFrequently: true });
  if (!ctx) throw new Error(HDR_CANVAS_UNAVAILABLE);
  return { canvas: c, ctx };
}

const grey = (level: number) => `rgb(${level}, ${level}, ${level})`;

type Highlight = Extract<Primitive, { kind: 'highlight' }>;

function raiseSpotlight(pixels: ImageData, p: Highlight, level: number) {
  const { width, height, data } = pixels;
  const feather = p.feather ?? 4;
  const r = p.rect;
  const area = pixelRectOf({ x: r.x - feather, y: r.y - feather, width: r.width + 2 * feather, height: r.height + 2 * feather }, width, height);
  if (!area) return;
  const f = Math.max(feather, Number.MIN_VALUE);
  for (let y = area.y; y < area.y + area.height; y++) {
    const dy = Math.max(r.y - (y + 0.5), y + 0.5 - (r.y + r.height), 0);
    for (let x = area.x; x < area.x + area.width; x++) {
      const dx = Math.max(r.x - (x + 0.5), x + 0.5 - (r.x + r.width), 0);
      const u = Math.min(1, Math.hypot(dx, dy) / f);
      const value = Math.round(level * (1 - u * u * (3 - 2 * u)));
      const o = (y * width + x) * 4;
      if (value > data[o]!) data[o] = data[o + 1] = data[o + 2] = value;
    }
  }
}

/** What a primitive covers in the mask: redactions as their rect, brush strokes as their round path. */
function coverage(ctx: CanvasRenderingContext2D, p: Primitive) {
  if (p.kind === 'redaction') {
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(p.rect.x, p.rect.y, p.rect.width, p.rect.height);
    return;
  }
  if (p.kind === 'mosaicStroke') {
    ctx.strokeStyle = '#ffffff';
    ctx.lineWidth = p.diameter;
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    ctx.beginPath();
    p.points.forEach((pt, i) => (i === 0 ? ctx.moveTo(pt.x, pt.y) : ctx.lineTo(pt.x, pt.y)));
    if (p.points.length === 1) ctx.lineTo(p.points[0]!.x, p.points[0]!.y);
    ctx.stroke();
    return;
  }
  drawPrimitive(ctx, p);
}

/** The gain mask of the output: black at gain 1, each annotation at the grey of its own gain. */
export function gainMask(document: AnnotationDocument, background: Background | null): HTMLCanvasElement {
  const list = buildRenderList(document);
  const mask = canvas(list.width, list.height);
  mask.ctx.fillStyle = '#000000';
  mask.ctx.fillRect(0, 0, list.width, list.height);
  const bright = list.primitives.filter((p): p is Highlight => p.kind === 'highlight' && p.mode === 'spotlight' && p.hdrGain > 1);
  if (bright.length > 0) {
    const pixels = mask.ctx.getImageData(0, 0, list.width, list.height);
    for (const p of bright) raiseSpotlight(pixels, p, ((p.hdrGain - 1) / 3) * 255);
    mask.ctx.putImageData(pixels, 0, 0);
  }
  const scratch = canvas(list.width, list.height);
  for (const p of list.primitives) {
    if (p.kind === 'highlight' && p.mode === 'spotlight') continue;
    scratch.ctx.globalCompositeOperation = 'source-over';
    scratch.ctx.clearRect(0, 0, list.width, list.height);
    scratch.ctx.save();
    coverage(scratch.ctx, p);
    scratch.ctx.restore();
    // Keep the coverage, replace the colour: a later plain shape darkens what it covers.
    scratch.ctx.globalCompositeOperation = 'source-in';
    scratch.ctx.globalAlpha = 1;
    scratch.ctx.fillStyle = grey(maskLevel(p.hdrGain));
    scratch.ctx.fillRect(0, 0, list.width, list.height);
    mask.ctx.drawImage(scratch.canvas, 0, 0);
  }
  if (!background || background.kind === 'original') return mask.canvas;
  const b = normalizedBackground(background);
  const layout = backgroundLayout(list.width, list.height, b);
  const out = canvas(layout.outputWidthPixels, layout.outputHeightPixels);
  out.ctx.fillStyle = '#000000';
  out.ctx.fillRect(0, 0, out.canvas.width, out.canvas.height);
  const p = layout.paddingPixels;
  const t = layout.titleBarHeightPixels;
  out.ctx.save();
  contentShape(out.ctx, p, p, list.width, list.height + t, layout.cornerRadiusPixels);
  out.ctx.clip();
  out.ctx.drawImage(mask.canvas, p, p + t);
  out.ctx.restore();
  return out.canvas;
}

export async function gainMaskPng(document: AnnotationDocument, background: Background | null): Promise<Uint8Array> {
  try {
    return await encodeCanvas(gainMask(document, background), 'png');
  } catch {
    throw new Error(HDR_MASK_FAILED);
  }
}

export type HdrFrameInput = { document: AnnotationDocument; sourceUrl: string; background: Background | null; windowOptions?: WindowOptions };

/** The SDR output and its mask at the same size, for the live canvas. */
export async function hdrFrame(input: HdrFrameInput, source?: CanvasImageSource): Promise<{ sdr: HTMLCanvasElement; mask: HTMLCanvasElement }> {
  const size = outputSize(input.document, input.background);
  checkHdrSize(size.width, size.height);
  const image = source ?? (await loadImage(input.sourceUrl));
  let sdr: HTMLCanvasElement;
  try {
    sdr = await renderOutputCanvas({ ...input, format: 'png' }, image);
  } catch {
    throw new Error(HDR_CANVAS_UNAVAILABLE);
  }
  return { sdr, mask: gainMask(input.document, input.background) };
}
