import type { Point } from '../model/types';
import { LABEL_FONT_FAMILY, annotationFont, canvasMeasurer, layoutTextBlock } from '../geometry/text';
import { legacyTagLayoutPixels, tagLayoutPixels } from '../geometry/layout';
import { qrMatrix } from '../qr/qrMatrix';
import type { Primitive, PrimitiveStyle, RenderList } from './renderList';
import type { CanvasColorSpace } from './pixelEffects';
import { boxBlur, pixelRectOf, pixelate, removeWindowBackground, spotlightDim } from './pixelEffects';

export const MOSAIC_RENDERER_UNAVAILABLE = 'The mosaic renderer is unavailable.';

export type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

/** Set for window captures on the original background. */
export type WindowOptions = { removeBackground: boolean; keepShadow: boolean };

type Primitive_<K extends Primitive['kind']> = Extract<Primitive, { kind: K }>;

const HEAD_ANGLE = Math.PI / 7;

export const headLength = (w: number) => Math.max(10, 4 * w);
export const dotRadius = (w: number) => Math.max(3, 1.5 * w);

export function dashPattern(style: Pick<PrimitiveStyle, 'strokeStyle' | 'strokeWidth'>): number[] {
  const w = style.strokeWidth;
  if (w <= 0 || !style.strokeStyle || style.strokeStyle === 'solid') return [];
  return style.strokeStyle === 'dashed' ? [4 * w, 2 * w] : [0, 3 * w];
}

/** The canvas's own colour space; WebKitGTK has no display-p3 canvas, so it is read, never assumed. */
export function contextColorSpace(ctx: Context2D): CanvasColorSpace {
  const withAttributes = ctx as { getContextAttributes?: () => { colorSpace?: string } };
  const space = withAttributes.getContextAttributes?.().colorSpace;
  return space === 'display-p3' ? 'display-p3' : 'srgb';
}

function strokeSetup(ctx: Context2D, style: PrimitiveStyle) {
  ctx.globalAlpha = style.opacity;
  ctx.strokeStyle = style.color;
  ctx.lineWidth = style.strokeWidth;
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  ctx.setLineDash(dashPattern(style));
}

/** The two wing points of an open arrow head at `tip`, pointing away from `from`. */
export function arrowHeadPoints(tip: Point, from: Point, w: number): [Point, Point] {
  const theta = Math.atan2(tip.y - from.y, tip.x - from.x);
  const L = headLength(w);
  const wing = (angle: number) => ({ x: tip.x - L * Math.cos(angle), y: tip.y - L * Math.sin(angle) });
  return [wing(theta - HEAD_ANGLE), wing(theta + HEAD_ANGLE)];
}

const samePoint = (a: Point, b: Point) => a.x === b.x && a.y === b.y;

/** Where a head at `tip` points from: the control point when it differs from the tip, else the other end. */
export function headSource(tip: Point, other: Point, control?: Point): Point {
  return control && !samePoint(control, tip) ? control : other;
}

function roundRectPath(ctx: Context2D, x: number, y: number, w: number, h: number, r: number) {
  ctx.beginPath();
  if (typeof ctx.roundRect === 'function') {
    ctx.roundRect(x, y, w, h, r);
    return;
  }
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

function drawPath(ctx: Context2D, p: Primitive_<'arrow' | 'line'>) {
  const { style } = p;
  strokeSetup(ctx, style);
  ctx.beginPath();
  ctx.moveTo(p.start.x, p.start.y);
  if (p.control) ctx.quadraticCurveTo(p.control.x, p.control.y, p.end.x, p.end.y);
  else ctx.lineTo(p.end.x, p.end.y);
  ctx.stroke();
  ctx.setLineDash([]);
  const endHead = p.endHead ?? (p.kind === 'arrow' ? 'arrow' : 'none');
  const startHead = p.startHead ?? 'none';
  for (const [head, tip, other] of [
    [startHead, p.start, p.end],
    [endHead, p.end, p.start],
  ] as const) {
    if (head === 'arrow') {
      const [a, b] = arrowHeadPoints(tip, headSource(tip, other, p.control), style.strokeWidth);
      ctx.beginPath();
      ctx.moveTo(a.x, a.y);
      ctx.lineTo(tip.x, tip.y);
      ctx.lineTo(b.x, b.y);
      ctx.stroke();
    } else if (head === 'dot') {
      ctx.beginPath();
      ctx.fillStyle = style.color;
      ctx.arc(tip.x, tip.y, dotRadius(style.strokeWidth), 0, 2 * Math.PI);
      ctx.fill();
    }
  }
}

function drawMeasurement(ctx: Context2D, p: Primitive_<'measurement'>) {
  strokeSetup(ctx, p.style);
  ctx.beginPath();
  ctx.moveTo(p.start.x, p.start.y);
  ctx.lineTo(p.end.x, p.end.y);
  ctx.stroke();
  ctx.setLineDash([]);
  ctx.lineWidth = 1;
  const across = Math.abs(p.end.x - p.start.x) >= Math.abs(p.end.y - p.start.y);
  ctx.beginPath();
  for (const q of [p.start, p.end]) {
    if (across) {
      ctx.moveTo(q.x, q.y - 5);
      ctx.lineTo(q.x, q.y + 5);
    } else {
      ctx.moveTo(q.x - 5, q.y);
      ctx.lineTo(q.x + 5, q.y);
    }
  }
  ctx.stroke();
  ctx.globalAlpha = 1;
  ctx.fillStyle = p.style.color;
  ctx.font = `700 12px ${LABEL_FONT_FAMILY}`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'bottom';
  ctx.fillText(`${p.distancePixels}px`, (p.start.x + p.end.x) / 2, (p.start.y + p.end.y) / 2 - 6);
}

function drawShape(ctx: Context2D, p: Primitive_<'rectangle' | 'ellipse'>) {
  const { rect, style } = p;
  const radius = p.kind === 'rectangle' ? Math.min(p.cornerRadius, rect.width / 2, rect.height / 2) : 0;
  const outline = () => {
    if (p.kind === 'ellipse') {
      ctx.beginPath();
      ctx.ellipse(rect.x + rect.width / 2, rect.y + rect.height / 2, rect.width / 2, rect.height / 2, 0, 0, 2 * Math.PI);
    } else if (radius > 0) {
      roundRectPath(ctx, rect.x, rect.y, rect.width, rect.height, radius);
    } else {
      ctx.beginPath();
      ctx.rect(rect.x, rect.y, rect.width, rect.height);
    }
  };
  if (p.fillColor) {
    outline();
    ctx.globalAlpha = style.opacity * (p.fillOpacity ?? 1);
    ctx.fillStyle = p.fillColor;
    ctx.fill();
  }
  if (p.borderVisible === false || style.strokeWidth === 0) return;
  strokeSetup(ctx, style);
  outline();
  ctx.stroke();
}

function drawPen(ctx: Context2D, p: Primitive_<'pen'>) {
  strokeSetup(ctx, p.style);
  ctx.beginPath();
  p.points.forEach((q, i) => (i === 0 ? ctx.moveTo(q.x, q.y) : ctx.lineTo(q.x, q.y)));
  ctx.stroke();
}

function fillLines(ctx: Context2D, lines: readonly string[], x: number, y: number, baseline: number, lineHeight: number) {
  lines.forEach((line, i) => ctx.fillText(line, x, y + baseline + i * lineHeight));
}

function drawText(ctx: Context2D, p: Primitive_<'text'>) {
  ctx.globalAlpha = p.opacity;
  ctx.fillStyle = p.color;
  if (p.textLayout === 'inline') {
    const block = layoutTextBlock(p.text, p.fontSize, canvasMeasurer(ctx as CanvasRenderingContext2D));
    ctx.font = annotationFont(p.fontSize);
    ctx.textAlign = 'left';
    ctx.textBaseline = 'alphabetic';
    fillLines(ctx, block.lines, p.origin.x, p.origin.y, block.baseline, block.lineHeight);
    return;
  }
  ctx.font = `600 ${p.fontSize}px ${LABEL_FONT_FAMILY}`;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'top';
  ctx.fillText(p.text, p.origin.x, p.origin.y);
}

function drawTag(ctx: Context2D, p: Primitive_<'tag'>) {
  ctx.globalAlpha = p.opacity;
  ctx.fillStyle = p.color;
  if (p.textLayout === 'inline') {
    const layout = tagLayoutPixels(p.anchor, p.direction, p.fontSize, p.text, canvasMeasurer(ctx as CanvasRenderingContext2D));
    ctx.beginPath();
    ctx.arc(p.anchor.x, p.anchor.y, layout.dotRadius, 0, 2 * Math.PI);
    ctx.fill();
    const b = layout.bubble;
    roundRectPath(ctx, b.x, b.y, b.width, b.height, 0.33 * p.fontSize);
    ctx.fill();
    ctx.fillStyle = '#ffffff';
    ctx.font = annotationFont(layout.fontPx);
    ctx.textAlign = 'left';
    ctx.textBaseline = 'alphabetic';
    fillLines(ctx, layout.block.lines, layout.textRect.x, layout.textRect.y, layout.block.baseline, layout.block.lineHeight);
    return;
  }
  const layout = legacyTagLayoutPixels(p.anchor, p.direction, p.fontSize, p.text);
  const b = layout.bubble;
  ctx.beginPath();
  ctx.arc(p.anchor.x, p.anchor.y, layout.dotRadius, 0, 2 * Math.PI);
  ctx.fill();
  roundRectPath(ctx, b.x, b.y, b.width, b.height, Math.max(2, 0.22 * b.height));
  ctx.fill();
  ctx.globalAlpha = 1;
  ctx.fillStyle = '#ffffff';
  ctx.font = `600 ${Math.max(8, 0.88 * p.fontSize)}px ${LABEL_FONT_FAMILY}`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(p.text, b.x + b.width / 2, b.y + b.height / 2);
}

function drawNumber(ctx: Context2D, p: Primitive_<'number'>) {
  const r = Math.max(4, p.radius);
  ctx.globalAlpha = p.opacity;
  ctx.fillStyle = p.color;
  ctx.beginPath();
  ctx.arc(p.center.x, p.center.y, r, 0, 2 * Math.PI);
  ctx.fill();
  ctx.globalAlpha = 1;
  ctx.fillStyle = '#ffffff';
  ctx.font = `700 ${Math.max(8, 1.15 * r)}px ${LABEL_FONT_FAMILY}`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(String(p.value), p.center.x, p.center.y);
}

function canvasSize(ctx: Context2D) {
  return { width: ctx.canvas.width, height: ctx.canvas.height };
}

function drawRedaction(ctx: Context2D, p: Primitive_<'redaction'>) {
  const { width, height } = canvasSize(ctx);
  const r = pixelRectOf(p.rect, width, height);
  if (!r) return;
  if (p.mode === 'solid') {
    ctx.globalAlpha = 1;
    ctx.fillStyle = p.color;
    ctx.fillRect(r.x, r.y, r.width, r.height);
    return;
  }
  const pixels = ctx.getImageData(r.x, r.y, r.width, r.height, { colorSpace: contextColorSpace(ctx) });
  if (p.mode === 'mosaic') pixelate(pixels, p.strength);
  else boxBlur(pixels, p.strength);
  ctx.putImageData(pixels, r.x, r.y);
}

function offscreenContext(width: number, height: number): Context2D {
  let context: Context2D | null = null;
  try {
    if (typeof OffscreenCanvas !== 'undefined') context = new OffscreenCanvas(width, height).getContext('2d');
    else {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      context = canvas.getContext('2d');
    }
  } catch {
    context = null;
  }
  if (!context) throw new Error(MOSAIC_RENDERER_UNAVAILABLE);
  return context;
}

function drawMosaicStroke(ctx: Context2D, p: Primitive_<'mosaicStroke'>) {
  if (p.points.length < 2) return;
  const { width, height } = canvasSize(ctx);
  const half = p.diameter / 2;
  const xs = p.points.map((q) => q.x);
  const ys = p.points.map((q) => q.y);
  const minX = Math.min(...xs) - half;
  const minY = Math.min(...ys) - half;
  const box = pixelRectOf({ x: minX, y: minY, width: Math.max(...xs) + half - minX, height: Math.max(...ys) + half - minY }, width, height);
  if (!box) return;
  const pixels = ctx.getImageData(box.x, box.y, box.width, box.height, { colorSpace: contextColorSpace(ctx) });
  pixelate(pixels, p.strength);
  const off = offscreenContext(box.width, box.height);
  off.putImageData(pixels, 0, 0);
  // Only the pixels under the brush survive.
  off.globalCompositeOperation = 'destination-in';
  off.lineWidth = p.diameter;
  off.lineCap = 'round';
  off.lineJoin = 'round';
  off.strokeStyle = '#000000';
  off.beginPath();
  p.points.forEach((q, i) => (i === 0 ? off.moveTo(q.x - box.x, q.y - box.y) : off.lineTo(q.x - box.x, q.y - box.y)));
  off.stroke();
  ctx.drawImage(off.canvas, box.x, box.y);
}

function drawQr(ctx: Context2D, p: Primitive_<'qr'>) {
  const n = Math.max(1, p.size);
  const matrix = qrMatrix(p.data);
  const m = matrix.length;
  const module = n / m;
  ctx.globalAlpha = 1;
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(p.origin.x, p.origin.y, n, n);
  ctx.fillStyle = '#000000';
  matrix.forEach((row, r) =>
    row.forEach((dark, c) => {
      if (dark) ctx.fillRect(p.origin.x + c * module, p.origin.y + r * module, module, module);
    }),
  );
}

/** Draws one primitive inside its own saved drawing state. */
export function drawPrimitive(ctx: Context2D, p: Primitive): void {
  ctx.save();
  try {
    switch (p.kind) {
      case 'arrow':
      case 'line':
        return drawPath(ctx, p);
      case 'measurement':
        return drawMeasurement(ctx, p);
      case 'rectangle':
      case 'ellipse':
        return drawShape(ctx, p);
      case 'pen':
        return drawPen(ctx, p);
      case 'mosaicStroke':
        return drawMosaicStroke(ctx, p);
      case 'text':
        return drawText(ctx, p);
      case 'tag':
        return drawTag(ctx, p);
      case 'number':
        return drawNumber(ctx, p);
      case 'redaction':
        return drawRedaction(ctx, p);
      case 'highlight':
        if (p.mode !== 'spotlight') {
          ctx.globalAlpha = p.opacity;
          ctx.fillStyle = p.color;
          ctx.fillRect(p.rect.x, p.rect.y, p.rect.width, p.rect.height);
        }
        return;
      case 'qr':
        return drawQr(ctx, p);
    }
  } finally {
    ctx.restore();
  }
}

/**
 * Whether drawing the list reads pixels back from the canvas (mosaic, blur,
 * spotlight, background removal). Those steps work in the canvas's own pixel
 * coordinates, so such a list needs a canvas of its own size.
 */
export function readsCanvasPixels(list: RenderList, windowOptions?: WindowOptions): boolean {
  if (windowOptions?.removeBackground && !windowOptions.keepShadow) return true;
  return list.primitives.some(
    (p) => p.kind === 'mosaicStroke' || (p.kind === 'redaction' && p.mode !== 'solid') || (p.kind === 'highlight' && p.mode === 'spotlight'),
  );
}

/** Draws the cropped source and every annotation onto a context of the list's size. */
export function drawRenderList(ctx: Context2D, source: CanvasImageSource, list: RenderList, windowOptions?: WindowOptions): void {
  const { width, height, sourceRect: s } = list;
  if (windowOptions && !windowOptions.removeBackground) {
    ctx.save();
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, width, height);
    ctx.restore();
  }
  ctx.drawImage(source, s.x, s.y, s.width, s.height, 0, 0, width, height);
  const space = contextColorSpace(ctx);
  if (windowOptions?.removeBackground && !windowOptions.keepShadow) {
    const pixels = ctx.getImageData(0, 0, width, height, { colorSpace: space });
    removeWindowBackground(pixels);
    ctx.putImageData(pixels, 0, 0);
  }
  const spotlights = list.primitives.filter((p): p is Primitive_<'highlight'> => p.kind === 'highlight' && p.mode === 'spotlight');
  if (spotlights.length > 0) {
    const pixels = ctx.getImageData(0, 0, width, height, { colorSpace: space });
    const feather = spotlights[0]!.feather ?? 4;
    spotlightDim(pixels, spotlights.map((p) => p.rect), feather, space);
    ctx.putImageData(pixels, 0, 0);
  }
  for (const p of list.primitives) {
    if (p.kind === 'highlight' && p.mode === 'spotlight') continue;
    drawPrimitive(ctx, p);
  }
}
