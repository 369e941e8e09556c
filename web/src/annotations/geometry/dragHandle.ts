import type { Annotation, MosaicStrokeAnnotation, PenAnnotation, Point, QrAnnotation, TagAnnotation, TextAnnotation } from '../model/types';
import { clamp, clamp01, round12, roundTo } from '../model/round';
import { annotationBounds, extentOfPoints, qrSquare, rectOfExtent } from './bounds';
import { controlThrough, curveMiddle } from './curve';
import type { CompassHandle, HandleName } from './handles';
import { handleEdges, isCompass } from './handles';
import type { ImageSize } from './layout';
import type { ResizeOptions } from './resize';
import { mapPoints, resizeRect } from './resize';
import type { TextMeasurer } from './text';
import { defaultMeasurer } from './text';

const scaleForHandle = (handle: CompassHandle, kw: number, kh: number, corner: (a: number, b: number) => number) => {
  const e = handleEdges(handle);
  const horizontal = e.west || e.east;
  const vertical = e.north || e.south;
  if (horizontal && vertical) return corner(kw, kh);
  return horizontal ? kw : kh;
};

function resizeInline(a: TextAnnotation | TagAnnotation, handle: CompassHandle, p: Point, options: ResizeOptions, image: ImageSize, measure: TextMeasurer) {
  const b = annotationBounds(a, image, measure);
  const next = resizeRect(b, handle, p, options);
  const k = scaleForHandle(handle, next.width / b.width, next.height / b.height, Math.min);
  const fontSize = clamp(a.fontSize * k, 0.01, 0.5);
  const k2 = fontSize / a.fontSize;
  const e = handleEdges(handle);
  const left = e.west ? b.x + b.width * (1 - k2) : b.x;
  const top = e.north ? b.y + b.height * (1 - k2) : b.y;
  if (a.kind === 'text') return { ...a, fontSize, origin: { x: round12(left), y: round12(top) } };
  return {
    ...a,
    fontSize,
    anchor: { x: round12(left + (a.anchor.x - b.x) * k2), y: round12(top + (a.anchor.y - b.y) * k2) },
  };
}

function resizeLegacyText(a: TextAnnotation, handle: CompassHandle, p: Point): TextAnnotation {
  const e = handleEdges(handle);
  const k = Math.max(1, 0.6 * a.text.length);
  const right = a.origin.x + a.fontSize * k;
  const bottom = a.origin.y + a.fontSize;
  const fromWidth = e.west ? right - p.x : p.x - a.origin.x;
  const fromHeight = e.north ? bottom - p.y : p.y - a.origin.y;
  const horizontal = e.west || e.east;
  const vertical = e.north || e.south;
  let size: number;
  if (horizontal && vertical) size = Math.min(Math.max(0.01, fromWidth / k), Math.max(0.01, fromHeight));
  else size = horizontal ? Math.max(0.01, fromWidth / k) : Math.max(0.01, fromHeight);
  const widthLimit = e.west ? right / k : (1 - a.origin.x) / k;
  const heightLimit = e.north ? bottom : 1 - a.origin.y;
  size = roundTo(clamp(size, 0.01, Math.min(0.5, widthLimit, heightLimit)), 6);
  const x = e.west ? round12(right - size * k) : a.origin.x;
  const y = e.north ? round12(bottom - size) : a.origin.y;
  return { ...a, fontSize: size, origin: { x, y } };
}

function resizeLegacyTag(a: TagAnnotation, handle: CompassHandle, p: Point, options: ResizeOptions, image: ImageSize, measure: TextMeasurer): TagAnnotation {
  const b = annotationBounds(a, image, measure);
  const next = resizeRect(b, handle, p, options);
  const fontSize = roundTo(clamp(a.fontSize * (next.height / b.height), 0.01, 0.5), 6);
  const rx = b.width === 0 ? 0.5 : (a.anchor.x - b.x) / b.width;
  const ry = b.height === 0 ? 0.5 : (a.anchor.y - b.y) / b.height;
  return { ...a, fontSize, anchor: { x: round12(clamp01(next.x + rx * next.width)), y: round12(clamp01(next.y + ry * next.height)) } };
}

function resizeQr(a: QrAnnotation, handle: CompassHandle, p: Point, options: ResizeOptions, image: ImageSize): QrAnnotation {
  const sq = qrSquare(a.origin, a.size, image);
  const e = handleEdges(handle);
  const horizontal = e.west || e.east;
  const vertical = e.north || e.south;
  const next = resizeRect(sq, handle, p, { fromCenter: options.fromCenter });
  let k = scaleForHandle(handle, next.width / sq.width, next.height / sq.height, Math.max);
  const fixX = options.fromCenter || !horizontal ? sq.x + sq.width / 2 : e.west ? sq.x + sq.width : sq.x;
  const fixY = options.fromCenter || !vertical ? sq.y + sq.height / 2 : e.north ? sq.y + sq.height : sq.y;
  const shareX = options.fromCenter || !horizontal ? 0.5 : e.west ? 1 : 0;
  const shareY = options.fromCenter || !vertical ? 0.5 : e.north ? 1 : 0;
  const fit = (room: number, extent: number) => (extent > 0 ? room / extent : Infinity);
  k = Math.min(
    k,
    fit(fixX, sq.width * shareX),
    fit(1 - fixX, sq.width * (1 - shareX)),
    fit(fixY, sq.height * shareY),
    fit(1 - fixY, sq.height * (1 - shareY)),
  );
  const w = sq.width * k;
  const h = sq.height * k;
  const origin = { x: round12(clamp01(fixX - w * shareX)), y: round12(clamp01(fixY - h * shareY)) };
  const size = clamp(round12((w * image.width) / Math.min(image.width, image.height)), Number.MIN_VALUE, 1);
  return { ...a, origin, size };
}

function scalePoints<T extends PenAnnotation | MosaicStrokeAnnotation>(a: T, handle: CompassHandle, p: Point, options: ResizeOptions, image: ImageSize): T {
  const old = rectOfExtent(extentOfPoints(a.points));
  const next = resizeRect(old, handle, p, options);
  const points = mapPoints(a.points, old, next);
  if (a.kind === 'pen') return { ...a, points };
  const stroke = a as MosaicStrokeAnnotation;
  const bounds = annotationBounds(stroke, image);
  const ratios: number[] = [];
  if (bounds.width > stroke.diameter) ratios.push(next.width / (bounds.width - stroke.diameter));
  if (bounds.height > stroke.diameter) ratios.push(next.height / (bounds.height - stroke.diameter));
  const factor = Math.min(1, ...ratios);
  return { ...stroke, points, diameter: clamp(stroke.diameter * factor, 0.001, 0.2) } as T;
}

/** Half an image pixel from the chord middle straightens a bend. */
const STRAIGHTEN_PIXELS = 0.5;

/** Drags one handle of an annotation to `pointer` (fractions); unknown pairings change nothing. */
export function dragHandle(
  a: Annotation,
  handle: HandleName,
  pointer: Point,
  image: ImageSize,
  options: ResizeOptions = {},
  measure: TextMeasurer = defaultMeasurer(),
): Annotation {
  const p = { x: clamp01(pointer.x), y: clamp01(pointer.y) };
  if (handle === 'bend' && (a.kind === 'arrow' || a.kind === 'line')) {
    const mid = curveMiddle(a.start, a.end);
    if (Math.hypot((p.x - mid.x) * image.width, (p.y - mid.y) * image.height) <= STRAIGHTEN_PIXELS) {
      const { control: _, ...straight } = a;
      return straight;
    }
    return { ...a, control: controlThrough(a.start, a.end, p) };
  }
  if ((handle === 'start' || handle === 'end') && (a.kind === 'arrow' || a.kind === 'line' || a.kind === 'measurement')) {
    const old = a[handle];
    const moved = { ...a, [handle]: { x: round12(p.x), y: round12(p.y) } };
    if (a.kind !== 'measurement' && a.control) {
      const c = a.control;
      (moved as typeof a).control = { x: round12(c.x + (p.x - old.x) / 2), y: round12(c.y + (p.y - old.y) / 2) };
    }
    return moved;
  }
  if (handle === 'size' && a.kind === 'number') {
    const c = a.center;
    const r = Math.max(0.005, Math.min(0.2, c.x, c.y, 1 - c.x, 1 - c.y));
    return { ...a, strokeWidth: round12(clamp(Math.max(Math.abs(p.x - c.x), Math.abs(p.y - c.y)), 0.005, r)) };
  }
  if (!isCompass(handle)) return a;
  switch (a.kind) {
    case 'rectangle':
    case 'ellipse':
    case 'redaction':
    case 'highlight':
      return { ...a, rect: resizeRect(a.rect, handle, p, options) };
    case 'pen':
    case 'mosaicStroke':
      return scalePoints(a, handle, p, options, image);
    case 'text':
      return a.textLayout === 'inline' ? resizeInline(a, handle, p, options, image, measure) : resizeLegacyText(a, handle, p);
    case 'tag':
      return a.textLayout === 'inline' ? resizeInline(a, handle, p, options, image, measure) : resizeLegacyTag(a, handle, p, options, image, measure);
    case 'qr':
      return resizeQr(a, handle, p, options, image);
    default:
      return a;
  }
}
