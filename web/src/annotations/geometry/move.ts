import type { Annotation, AnnotationDocument, Point } from '../model/types';
import { AnnotationError } from '../model/types';
import { round12 } from '../model/round';
import { selectedAnnotation, replaceAnnotation, deepCopy } from '../model/document';
import { validated } from '../model/validate';
import { annotationBounds, annotationExtent } from './bounds';
import type { ImageSize } from './layout';
import type { TextMeasurer } from './text';
import { defaultMeasurer } from './text';

/** Kinds that may stick out of the image; they keep their place but cannot be pushed further out. */
function mayOverhang(a: Annotation): boolean {
  return a.kind === 'arrow' || a.kind === 'line' || ((a.kind === 'text' || a.kind === 'tag') && a.textLayout === 'inline');
}

const shift = (p: Point, dx: number, dy: number): Point => ({ x: round12(p.x + dx), y: round12(p.y + dy) });

/** Moves an annotation by a delta in fractions, clamped so it stays inside the image. */
export function moveAnnotation(a: Annotation, delta: Point, image: ImageSize, measure: TextMeasurer = defaultMeasurer()): Annotation {
  const e = annotationExtent(a, image, measure);
  const overhang = mayOverhang(a);
  const range = (lo: number, hi: number): [number, number] => (overhang ? [Math.min(0, -lo), Math.max(0, 1 - hi)] : [-lo, 1 - hi]);
  const [xLo, xHi] = range(e.minimumX, e.maximumX);
  const [yLo, yHi] = range(e.minimumY, e.maximumY);
  const dx = Math.min(xHi, Math.max(xLo, delta.x));
  const dy = Math.min(yHi, Math.max(yLo, delta.y));
  if (dx === 0 && dy === 0) return a;
  const m = (p: Point) => shift(p, dx, dy);
  switch (a.kind) {
    case 'arrow':
    case 'line':
      return { ...a, start: m(a.start), end: m(a.end), ...(a.control ? { control: m(a.control) } : {}) };
    case 'measurement':
      return { ...a, start: m(a.start), end: m(a.end) };
    case 'rectangle':
    case 'ellipse':
    case 'redaction':
    case 'highlight': {
      const o = m(a.rect);
      return { ...a, rect: { ...a.rect, x: o.x, y: o.y } };
    }
    case 'pen':
    case 'mosaicStroke':
      return { ...a, points: a.points.map(m) };
    case 'text':
    case 'qr':
      return { ...a, origin: m(a.origin) };
    case 'tag':
      return { ...a, anchor: m(a.anchor) };
    case 'number':
      return { ...a, center: m(a.center) };
  }
}

/** Fractional delta that puts the bounds' top-left on a whole pixel offset by (dx, dy), kept inside. */
function pixelDelta(a: Annotation, dx: number, dy: number, image: ImageSize, measure: TextMeasurer): Point {
  const b = annotationBounds(a, image, measure);
  const left = Math.min(Math.max(0, image.width - Math.round(b.width * image.width)), Math.max(0, Math.round(b.x * image.width) + dx));
  const top = Math.min(Math.max(0, image.height - Math.round(b.height * image.height)), Math.max(0, Math.round(b.y * image.height) + dy));
  return { x: left / image.width - b.x, y: top / image.height - b.y };
}

export function movePixels(a: Annotation, dx: number, dy: number, image: ImageSize, measure: TextMeasurer = defaultMeasurer()): Annotation {
  return moveAnnotation(a, pixelDelta(a, dx, dy, image, measure), image, measure);
}

const imageSize = (doc: AnnotationDocument): ImageSize => ({ width: doc.image.widthPixels, height: doc.image.heightPixels });

/** Keyboard nudge of the selected annotation by whole image pixels. */
export function nudgeSelected(doc: AnnotationDocument, dx: number, dy: number, measure: TextMeasurer = defaultMeasurer()): AnnotationDocument {
  const a = selectedAnnotation(doc);
  if (!a) return doc;
  return replaceAnnotation(doc, a.id, movePixels(a, dx, dy, imageSize(doc), measure));
}

export const MAX_ANNOTATIONS = 1000;
export const TOO_MANY_ANNOTATIONS = 'The annotation document has too many annotations.';
export const COPY_INVALID = 'The annotation copy is invalid.';

/** The n-th paste of one copied annotation lands n steps of this many pixels away. */
export function pasteOffset(n: number, scaleFactor: number): number {
  return n * Math.max(1, Math.round(12 * Math.max(1, scaleFactor)));
}

function shiftWithin(d: number, before: number, after: number): number {
  const room = d >= 0 ? after : before;
  const other = d >= 0 ? before : after;
  if (room >= Math.abs(d)) return d;
  if (other >= Math.abs(d)) return -d;
  return after >= before ? after : -before;
}

/** Adds a copy with a new id, offset by `offset` pixels on both axes or mirrored where there is no room. */
export function pasteAnnotation(
  doc: AnnotationDocument,
  copy: Annotation,
  id: string,
  offset: number,
  measure: TextMeasurer = defaultMeasurer(),
): AnnotationDocument {
  if (doc.annotations.length >= MAX_ANNOTATIONS) throw new AnnotationError(TOO_MANY_ANNOTATIONS);
  if (id.trim() === '' || doc.annotations.some((a) => a.id === id) || !Number.isFinite(offset)) throw new AnnotationError(COPY_INVALID);
  const image = imageSize(doc);
  const fresh = { ...deepCopy(copy), id };
  const b = annotationBounds(fresh, image, measure);
  const px = Math.round(b.x * image.width);
  const py = Math.round(b.y * image.height);
  const dx = shiftWithin(offset, px, Math.max(0, image.width - Math.round(b.width * image.width) - px));
  const dy = shiftWithin(offset, py, Math.max(0, image.height - Math.round(b.height * image.height) - py));
  const placed = movePixels(fresh, dx, dy, image, measure);
  return validated({ ...doc, annotations: [...doc.annotations, placed], selectedId: id });
}
