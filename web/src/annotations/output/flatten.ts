// Turns a document into the bytes of its output: the source, every annotation
// and the background, drawn in the image's own colour space and encoded.
import type { AnnotationDocument, ColorSpace } from '../model/types';
import { buildRenderList, type RenderList } from '../render/renderList';
import { contextColorSpace, drawRenderList, readsCanvasPixels, type WindowOptions } from '../render/draw';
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
/** The frame's shadow: cast by the frame's shape, filled almost clear. */
export const FRAME_SHADOW = { color: 'rgba(0, 0, 0, 0.34)', fill: 'rgba(0, 0, 0, 0.01)' } as const;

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

type Layout = ReturnType<typeof backgroundLayout>;

/** The canvas under the frame: fill, gradient or blurred cover, and the frame's shadow. */
function paintBackdrop(ctx: CanvasRenderingContext2D, b: Background, layout: Layout, format: RasterFormat | 'heic', frame: { w: number; h: number }, blurSource: HTMLCanvasElement | null) {
  const W = ctx.canvas.width;
  const H = ctx.canvas.height;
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
      if (blurSource) drawBlurCover(ctx, blurSource, W, H, layout.backgroundBlurPixels);
      break;
  }
  if (layout.shadowBlurPixels > 0) drawFrameShadow(ctx, layout, frame.w, frame.h);
}

/**
 * The frame's shadow. A blurred shadow costs a layer as large as what it may
 * touch, and a full-size one costs more than the rest of the output together.
 * Only a band around the frame's edge varies, so the blur runs in four strips
 * along it; deeper inside, where the blur is flat, the same shadow drawn sharp
 * gives the same pixels for a fraction of the work.
 */
function drawFrameShadow(ctx: CanvasRenderingContext2D, layout: Layout, w: number, h: number) {
  const W = ctx.canvas.width;
  const H = ctx.canvas.height;
  const p = layout.paddingPixels;
  const r = layout.cornerRadiusPixels;
  const shadow = (blur: number, clip: readonly [number, number, number, number] | null) => {
    ctx.save();
    if (clip) {
      ctx.beginPath();
      ctx.rect(...clip);
      ctx.clip();
    }
    ctx.shadowColor = FRAME_SHADOW.color;
    ctx.shadowBlur = blur;
    ctx.shadowOffsetY = layout.shadowOffsetYPixels;
    contentShape(ctx, p, p, w, h, r);
    ctx.fillStyle = FRAME_SHADOW.fill;
    ctx.fill();
    ctx.restore();
  };
  // A blur reaches about three sigmas, 1.5 × shadowBlur; twice shadowBlur past
  // the rounded edge, moved by the offset, the shadow is flat. A shadow without
  // blur is drawn only when it is offset, so without one the inside is blurred too.
  const band = Math.ceil(r + 2 * layout.shadowBlurPixels + Math.abs(layout.shadowOffsetYPixels)) + 2;
  const inner = { x: p + band, y: p + band, w: w - 2 * band, h: h - 2 * band };
  if (inner.w <= 0 || inner.h <= 0 || layout.shadowOffsetYPixels === 0) {
    shadow(layout.shadowBlurPixels, null);
    return;
  }
  const strips = [
    [0, 0, W, inner.y],
    [0, inner.y + inner.h, W, H - inner.y - inner.h],
    [0, inner.y, inner.x, inner.h],
    [inner.x + inner.w, inner.y, W - inner.x - inner.w, inner.h],
  ] as const;
  for (const strip of strips) shadow(layout.shadowBlurPixels, strip);
  shadow(0, [inner.x, inner.y, inner.w, inner.h]);
}

function drawTitleBar(ctx: CanvasRenderingContext2D, b: Background, p: number, t: number, w: number) {
  if (t <= 0) return;
  const theme = frameTheme(b);
  ctx.fillStyle = theme.background;
  ctx.fillRect(p, p, w, t);
  ctx.fillStyle = theme.border;
  ctx.fillRect(p, p + t - 1, w, 1);
  for (const button of windowButtons(t, w)) {
    ctx.beginPath();
    ctx.arc(p + button.x, p + button.y, button.radius, 0, Math.PI * 2);
    ctx.fillStyle = button.color;
    ctx.fill();
  }
}

/** Lays `content` (the annotated image) on its background; the content itself for `original`. */
export function composeBackground(content: HTMLCanvasElement, background: Background | null, format: RasterFormat | 'heic', colorSpace: ColorSpace): HTMLCanvasElement {
  if (!background || background.kind === 'original') return content;
  const b = normalizedBackground(background);
  const layout = backgroundLayout(content.width, content.height, b);
  const made = context2d(layout.outputWidthPixels, layout.outputHeightPixels, colorSpace);
  if (!made) throw new RenderError(BACKGROUND_RENDERER_UNAVAILABLE);
  const { canvas, ctx } = made;
  const p = layout.paddingPixels;
  const t = layout.titleBarHeightPixels;
  const frameHeight = content.height + t;
  paintBackdrop(ctx, b, layout, format, { w: content.width, h: frameHeight }, content);
  ctx.save();
  contentShape(ctx, p, p, content.width, frameHeight, layout.cornerRadiusPixels);
  ctx.clip();
  drawTitleBar(ctx, b, p, t, content.width);
  ctx.drawImage(content, p, p + t);
  ctx.restore();
  return canvas;
}

type Box = { x: number; y: number; w: number; h: number };

/** The parts of the content rect that the frame's rounded corners may cut. */
function cornerBoxes(content: Box, frame: Box, radius: number): Box[] | null {
  const r = Math.max(0, Math.min(radius, frame.w / 2, frame.h / 2));
  if (r === 0) return [];
  const side = Math.ceil(r) + 1;
  // Corners that would meet are left to the two-canvas path.
  if (2 * side > frame.w || 2 * side > frame.h) return null;
  const boxes: Box[] = [];
  for (const x of [frame.x, frame.x + frame.w - side]) {
    for (const y of [frame.y, frame.y + frame.h - side]) {
      const x0 = Math.max(x, content.x);
      const y0 = Math.max(y, content.y);
      const x1 = Math.min(x + side, content.x + content.w);
      const y1 = Math.min(y + side, content.y + content.h);
      if (x1 > x0 && y1 > y0) boxes.push({ x: x0, y: y0, w: x1 - x0, h: y1 - y0 });
    }
  }
  return boxes;
}

/**
 * The output drawn on one canvas: background, frame, then the image and its
 * annotations straight onto it, sparing a second full-size canvas. The frame's
 * straight edges lie on whole pixels, so a rectangle clip cuts the content as
 * the frame would. Only in the rounded corners is the content blended with the
 * edge's partial coverage: the content lands there on cleared pixels, is read
 * out, the background is painted again under it and the content laid back on
 * through the frame's clip, as the two-canvas path does. The corners are read
 * as pixels, never drawn from the canvas: a snapshot of the output would make
 * the next draw onto it duplicate all its pixels.
 * Null when the corners would meet; `composesDirectly` says which documents may
 * be drawn this way at all.
 */
function renderComposed(list: RenderList, image: CanvasImageSource, b: Background, input: FlattenInput, colorSpace: ColorSpace): HTMLCanvasElement | null {
  const layout = backgroundLayout(list.width, list.height, b);
  const p = layout.paddingPixels;
  const t = layout.titleBarHeightPixels;
  const frame = { x: p, y: p, w: list.width, h: list.height + t };
  const content = { x: p, y: p + t, w: list.width, h: list.height };
  const corners = cornerBoxes(content, frame, layout.cornerRadiusPixels);
  if (!corners) return null;
  const made = context2d(layout.outputWidthPixels, layout.outputHeightPixels, colorSpace);
  if (!made) throw new RenderError(BACKGROUND_RENDERER_UNAVAILABLE);
  const { canvas, ctx } = made;
  paintBackdrop(ctx, b, layout, input.format, frame, null);
  ctx.save();
  contentShape(ctx, frame.x, frame.y, frame.w, frame.h, layout.cornerRadiusPixels);
  ctx.clip();
  drawTitleBar(ctx, b, p, t, list.width);
  ctx.restore();
  // The corners take the content alone, as its own canvas would hold it.
  for (const box of corners) ctx.clearRect(box.x, box.y, box.w, box.h);
  ctx.save();
  ctx.beginPath();
  ctx.rect(content.x, content.y, content.w, content.h);
  ctx.clip();
  ctx.translate(content.x, content.y);
  drawRenderList(ctx, image, list, input.windowOptions);
  ctx.restore();
  for (const box of corners) {
    const corner = context2d(box.w, box.h, colorSpace);
    if (!corner) throw new RenderError(RENDERER_UNAVAILABLE);
    corner.ctx.putImageData(ctx.getImageData(box.x, box.y, box.w, box.h, { colorSpace }), 0, 0);
    ctx.save();
    ctx.beginPath();
    ctx.rect(box.x, box.y, box.w, box.h);
    ctx.clip();
    ctx.clearRect(box.x, box.y, box.w, box.h);
    paintBackdrop(ctx, b, layout, input.format, frame, null);
    contentShape(ctx, frame.x, frame.y, frame.w, frame.h, layout.cornerRadiusPixels);
    ctx.clip();
    ctx.drawImage(corner.canvas, box.x, box.y);
    ctx.restore();
  }
  return canvas;
}

/**
 * Whether the content can be drawn straight onto the output: not for a blurred
 * cover (it is made from the content) nor for steps that read back the canvas
 * in its own pixel coordinates.
 */
function composesDirectly(list: RenderList, b: Background, windowOptions: WindowOptions | undefined): boolean {
  return b.kind !== 'original' && b.kind !== 'blur' && !readsCanvasPixels(list, windowOptions);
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
  if (input.background) {
    const b = normalizedBackground(input.background);
    const composed = composesDirectly(list, b, input.windowOptions) ? renderComposed(list, image, b, input, colorSpace) : null;
    if (composed) return composed;
  }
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
