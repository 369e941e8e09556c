// Turns a document into the bytes of its output: the source, every annotation
// and the background, drawn in the image's own colour space and encoded.
import type { AnnotationDocument, ColorSpace } from '../model/types';
import { buildRenderList } from '../render/renderList';
import { contextColorSpace, drawRenderList, type WindowOptions } from '../render/draw';
import { boxBlur } from '../render/pixelEffects';
import {
  backgroundLayout,
  frameTheme,
  gradientLine,
  normalizedBackground,
  windowButtons,
  type Background,
} from '../../settings/BackgroundSettingsControl/backgroundLayout';
import { describePngColor } from './pngColor';
import type { RasterFormat } from './editProject';

export const IMAGE_LOAD_FAILED = 'The captured image could not be loaded.';
export const RENDERER_UNAVAILABLE = 'The screenshot renderer is unavailable.';
export const BACKGROUND_RENDERER_UNAVAILABLE = 'The screenshot background renderer is unavailable.';
export const RENDER_FAILED = 'The screenshot could not be rendered.';

export const JPEG_QUALITY = 0.92;
const SHADOW_COLOR = 'rgba(0, 0, 0, 0.34)';

export class RenderError extends Error {
  override name = 'RenderError';
}

export function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.crossOrigin = 'anonymous';
    image.decoding = 'async';
    image.onload = () => resolve(image);
    image.onerror = () => reject(new RenderError(IMAGE_LOAD_FAILED));
    image.src = url;
  });
}

/**
 * A 2D context in `colorSpace`, or null. An engine without Display P3 canvases
 * (WebKitGTK) hands back an sRGB context for any request; drawing P3 pixels
 * into it would quietly shift every colour, so such a context is refused.
 */
export function context2d(width: number, height: number, colorSpace: ColorSpace): { canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D } | null {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d', { colorSpace });
  if (!ctx || contextColorSpace(ctx) !== colorSpace) return null;
  return { canvas, ctx };
}

/** The content shape: the framed image's rounded rect, corners as quadratic curves. */
export function contentShape(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, radius: number) {
  const r = Math.max(0, Math.min(radius, w / 2, h / 2));
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.lineTo(x + w - r, y);
  ctx.quadraticCurveTo(x + w, y, x + w, y + r);
  ctx.lineTo(x + w, y + h - r);
  ctx.quadraticCurveTo(x + w, y + h, x + w - r, y + h);
  ctx.lineTo(x + r, y + h);
  ctx.quadraticCurveTo(x, y + h, x, y + h - r);
  ctx.lineTo(x, y + r);
  ctx.quadraticCurveTo(x, y, x + r, y);
  ctx.closePath();
}

function drawBlurCover(ctx: CanvasRenderingContext2D, content: HTMLCanvasElement, width: number, height: number, radius: number) {
  const scale = Math.max(width / content.width, height / content.height);
  const w = content.width * scale;
  const h = content.height * scale;
  const x = (width - w) / 2;
  const y = (height - h) / 2;
  if (typeof ctx.filter === 'string') {
    ctx.save();
    ctx.filter = `blur(${radius}px)`;
    ctx.drawImage(content, x, y, w, h);
    ctx.restore();
    return;
  }
  // No canvas filters here: three box passes come close to the Gaussian.
  const layer = document.createElement('canvas');
  layer.width = width;
  layer.height = height;
  const lctx = layer.getContext('2d');
  if (!lctx) throw new RenderError(BACKGROUND_RENDERER_UNAVAILABLE);
  lctx.drawImage(content, x, y, w, h);
  const pixels = lctx.getImageData(0, 0, width, height);
  for (let pass = 0; pass < 3; pass++) boxBlur(pixels, radius * 2);
  lctx.putImageData(pixels, 0, 0);
  ctx.drawImage(layer, 0, 0);
}

/** Lays `content` (the annotated image) on its background; the content itself for `original`. */
export function composeBackground(content: HTMLCanvasElement, background: Background | null, format: RasterFormat | 'heic', colorSpace: ColorSpace): HTMLCanvasElement {
  if (!background || background.kind === 'original') return content;
  const b = normalizedBackground(background);
  const layout = backgroundLayout(content.width, content.height, b);
  const made = context2d(layout.outputWidthPixels, layout.outputHeightPixels, colorSpace);
  if (!made) throw new RenderError(BACKGROUND_RENDERER_UNAVAILABLE);
  const { canvas, ctx } = made;
  const W = canvas.width;
  const H = canvas.height;
  switch (b.kind) {
    case 'transparent':
      if (format === 'jpeg') {
        ctx.fillStyle = '#FFFFFFFF';
        ctx.fillRect(0, 0, W, H);
      }
      break;
    case 'solid':
      ctx.fillStyle = b.color;
      ctx.fillRect(0, 0, W, H);
      break;
    case 'gradient': {
      const line = gradientLine(W, H, b.angleDegrees);
      const gradient = ctx.createLinearGradient(line.x0, line.y0, line.x1, line.y1);
      gradient.addColorStop(0, b.color);
      gradient.addColorStop(1, b.secondaryColor);
      ctx.fillStyle = gradient;
      ctx.fillRect(0, 0, W, H);
      break;
    }
    case 'blur':
      ctx.fillStyle = b.color;
      ctx.fillRect(0, 0, W, H);
      drawBlurCover(ctx, content, W, H, layout.backgroundBlurPixels);
      break;
  }
  const p = layout.paddingPixels;
  const t = layout.titleBarHeightPixels;
  const frameHeight = content.height + t;
  if (layout.shadowBlurPixels > 0) {
    ctx.save();
    ctx.shadowColor = SHADOW_COLOR;
    ctx.shadowBlur = layout.shadowBlurPixels;
    ctx.shadowOffsetY = layout.shadowOffsetYPixels;
    contentShape(ctx, p, p, content.width, frameHeight, layout.cornerRadiusPixels);
    ctx.fillStyle = 'rgba(0, 0, 0, 0.01)';
    ctx.fill();
    ctx.restore();
  }
  ctx.save();
  contentShape(ctx, p, p, content.width, frameHeight, layout.cornerRadiusPixels);
  ctx.clip();
  if (t > 0) {
    const theme = frameTheme(b);
    ctx.fillStyle = theme.background;
    ctx.fillRect(p, p, content.width, t);
    ctx.fillStyle = theme.border;
    ctx.fillRect(p, p + t - 1, content.width, 1);
    for (const button of windowButtons(t, content.width)) {
      ctx.beginPath();
      ctx.arc(p + button.x, p + button.y, button.radius, 0, Math.PI * 2);
      ctx.fillStyle = button.color;
      ctx.fill();
    }
  }
  ctx.drawImage(content, p, p + t);
  ctx.restore();
  return canvas;
}

export function encodeCanvas(canvas: HTMLCanvasElement, format: RasterFormat): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const fail = () => reject(new RenderError(RENDER_FAILED));
    try {
      canvas.toBlob(
        (blob) => {
          if (!blob) return fail();
          blob.arrayBuffer().then((buffer) => resolve(new Uint8Array(buffer)), fail);
        },
        format === 'jpeg' ? 'image/jpeg' : 'image/png',
        format === 'jpeg' ? JPEG_QUALITY : undefined,
      );
    } catch {
      fail();
    }
  });
}

export type FlattenInput = {
  document: AnnotationDocument;
  sourceUrl: string;
  format: RasterFormat;
  /** Only while the image is a window capture. */
  windowOptions?: WindowOptions;
  background: Background | null;
  /** The source already decoded (the editor's shown image); loaded from `sourceUrl` otherwise. */
  source?: CanvasImageSource;
};

/** The output canvas of a document, before encoding. */
export async function renderOutputCanvas(input: FlattenInput, source?: CanvasImageSource): Promise<HTMLCanvasElement> {
  const list = buildRenderList(input.document);
  const image = source ?? input.source ?? (await loadImage(input.sourceUrl));
  const colorSpace = input.document.image.colorSpace ?? 'srgb';
  const made = context2d(list.width, list.height, colorSpace);
  if (!made) throw new RenderError(RENDERER_UNAVAILABLE);
  drawRenderList(made.ctx, image, list, input.windowOptions);
  return composeBackground(made.canvas, input.background, input.format, colorSpace);
}

export async function flatten(input: FlattenInput): Promise<Uint8Array> {
  const canvas = await renderOutputCanvas(input);
  const bytes = await encodeCanvas(canvas, input.format);
  return input.format === 'png' ? describePngColor(bytes, input.document.image.colorSpace ?? 'srgb') : bytes;
}
