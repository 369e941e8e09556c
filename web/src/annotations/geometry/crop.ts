import type { Annotation, AnnotationDocument, CapturedImageResult, ContentEdge, Point, Rect } from '../model/types';
import { FULL_CROP } from '../model/types';
import { clamp, clamp01, round9 } from '../model/round';
import { validContentEdges, validated } from '../model/validate';
import type { HandleName } from './handles';
import { handleEdges, isCompass } from './handles';
import { MIN_SIZE } from './resize';

const MIN_CROP = 0.01;

/** Moves the crop frame (`move`) or one of its edges by a pointer delta, staying inside the image. */
export function transformCropFrame(frame: Rect, handle: HandleName, delta: Point): Rect {
  let west = frame.x;
  let east = frame.x + frame.width;
  let north = frame.y;
  let south = frame.y + frame.height;
  if (handle === 'move') {
    const dx = clamp(delta.x, -west, 1 - east);
    const dy = clamp(delta.y, -north, 1 - south);
    west += dx;
    east += dx;
    north += dy;
    south += dy;
  } else if (isCompass(handle)) {
    const e = handleEdges(handle);
    if (e.west) west = clamp(west + delta.x, 0, east - MIN_CROP);
    if (e.east) east = clamp(east + delta.x, west + MIN_CROP, 1);
    if (e.north) north = clamp(north + delta.y, 0, south - MIN_CROP);
    if (e.south) south = clamp(south + delta.y, north + MIN_CROP, 1);
  }
  return { x: round9(west), y: round9(north), width: round9(east - west), height: round9(south - north) };
}

export function cropPixelRect(crop: Rect, W: number, H: number): Rect {
  const x = clamp(Math.round(crop.x * W), 0, W);
  const y = clamp(Math.round(crop.y * H), 0, H);
  return { x, y, width: Math.max(1, Math.min(W - x, Math.round(crop.width * W))), height: Math.max(1, Math.min(H - y, Math.round(crop.height * H))) };
}

function cropMapper(c: Rect) {
  const free = (p: Point): Point => ({ x: round9((p.x - c.x) / c.width), y: round9((p.y - c.y) / c.height) });
  const clamped = (p: Point): Point => ({ x: clamp01(round9((p.x - c.x) / c.width)), y: clamp01(round9((p.y - c.y) / c.height)) });
  return { free, clamped };
}

const inside = (p: Point, c: Rect) => p.x >= c.x && p.x <= c.x + c.width && p.y >= c.y && p.y <= c.y + c.height;

function dedupe(points: Point[]): Point[] {
  return points.filter((p, i) => i === 0 || p.x !== points[i - 1]!.x || p.y !== points[i - 1]!.y);
}

function cropAnnotation(a: Annotation, c: Rect, W: number, H: number): Annotation | null {
  const { free, clamped } = cropMapper(c);
  switch (a.kind) {
    case 'arrow':
    case 'line':
      return {
        ...a,
        start: free(a.start),
        end: free(a.end),
        ...(a.control ? { control: free(a.control) } : {}),
        strokeWidth: a.strokeWidth * (Math.min(W, H) / Math.min(W * c.width, H * c.height)),
      };
    case 'measurement':
      return { ...a, start: clamped(a.start), end: clamped(a.end) };
    case 'rectangle':
    case 'ellipse':
    case 'redaction':
    case 'highlight': {
      const x0 = (a.rect.x - c.x) / c.width;
      const y0 = (a.rect.y - c.y) / c.height;
      const x1 = x0 + a.rect.width / c.width;
      const y1 = y0 + a.rect.height / c.height;
      if (x1 <= 0 || y1 <= 0 || x0 >= 1 || y0 >= 1) return null;
      const x = round9(clamp01(x0));
      const y = round9(clamp01(y0));
      const width = round9(clamp01(x1) - x);
      const height = round9(clamp01(y1) - y);
      if (width < MIN_SIZE || height < MIN_SIZE) return null;
      return { ...a, rect: { x, y, width, height } };
    }
    case 'pen':
    case 'mosaicStroke': {
      // Clamping alone would leave a stroke that lies wholly outside as a line along the border.
      if (!a.points.some((p) => inside(p, c))) return null;
      const points = dedupe(a.points.map(clamped));
      if (points.length < 2) return null;
      if (a.kind === 'pen') return { ...a, points };
      return { ...a, points, diameter: clamp(a.diameter * Math.min(1 / c.width, 1 / c.height), 0.001, 0.2) };
    }
    case 'text':
      return a.textLayout === 'inline' ? { ...a, origin: free(a.origin), fontSize: a.fontSize / c.height } : { ...a, origin: clamped(a.origin) };
    case 'tag':
      return a.textLayout === 'inline' ? { ...a, anchor: free(a.anchor), fontSize: a.fontSize / c.height } : { ...a, anchor: clamped(a.anchor) };
    case 'qr':
      return { ...a, origin: clamped(a.origin) };
    case 'number':
      return { ...a, center: clamped(a.center) };
  }
}

export function cropContentEdges(edges: unknown, c: Rect): ContentEdge[] {
  const out: ContentEdge[] = [];
  for (const e of validContentEdges(edges)) {
    const [posStart, posLength, runStart, runLength] =
      e.axis === 'vertical' ? [c.x, c.width, c.y, c.height] : [c.y, c.height, c.x, c.width];
    if (e.position < posStart || e.position > posStart + posLength) continue;
    if (e.end < runStart || e.start > runStart + runLength) continue;
    out.push({
      axis: e.axis,
      position: clamp01((e.position - posStart) / posLength),
      start: clamp01((e.start - runStart) / runLength),
      end: clamp01((e.end - runStart) / runLength),
    });
  }
  return out;
}

/** Carries a document into the image cut to `crop`; `image` is the new, cropped image record. */
export function carryIntoCrop(doc: AnnotationDocument, crop: Rect, image: CapturedImageResult): AnnotationDocument {
  const W = doc.image.widthPixels;
  const H = doc.image.heightPixels;
  const annotations = doc.annotations.map((a) => cropAnnotation(a, crop, W, H)).filter((a): a is Annotation => a !== null);
  return validated({ ...doc, image, crop: { ...FULL_CROP }, annotations, selectedId: null });
}
