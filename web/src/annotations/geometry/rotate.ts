import type { Annotation, AnnotationDocument, CapturedImageResult, ContentEdge, Point, Rect } from '../model/types';
import { AnnotationError, FULL_CROP, IMAGE_DIMENSIONS_INVALID } from '../model/types';
import { validContentEdges, validated } from '../model/validate';

const positiveInteger = (n: number) => Number.isInteger(n) && n > 0;

function checkSizes(...sizes: number[]) {
  if (!sizes.every(positiveInteger)) throw new AnnotationError(IMAGE_DIMENSIONS_INVALID);
}

const turnPoint = (p: Point): Point => ({ x: 1 - p.y, y: p.x });
const turnRect = (r: Rect): Rect => ({ x: 1 - (r.y + r.height), y: r.x, width: r.height, height: r.width });

function turnAnnotation(a: Annotation, W: number, H: number): Annotation {
  switch (a.kind) {
    case 'arrow':
    case 'line':
      return { ...a, start: turnPoint(a.start), end: turnPoint(a.end), ...(a.control ? { control: turnPoint(a.control) } : {}) };
    case 'measurement':
      return { ...a, start: turnPoint(a.start), end: turnPoint(a.end) };
    case 'rectangle':
    case 'ellipse':
    case 'redaction':
    case 'highlight':
      return { ...a, rect: turnRect(a.rect) };
    case 'pen':
    case 'mosaicStroke':
      return { ...a, points: a.points.map(turnPoint) };
    case 'text':
      return { ...a, origin: turnPoint(a.origin), fontSize: Math.min(0.5, (a.fontSize * H) / W) };
    case 'tag':
      return { ...a, anchor: turnPoint(a.anchor), fontSize: Math.min(0.5, (a.fontSize * H) / W) };
    case 'qr':
      return { ...a, origin: turnPoint(a.origin) };
    case 'number':
      return { ...a, center: turnPoint(a.center) };
  }
}

export function rotateContentEdges(edges: unknown): ContentEdge[] {
  return validContentEdges(edges).map((e) =>
    e.axis === 'vertical'
      ? { axis: 'horizontal', position: e.position, start: 1 - e.end, end: 1 - e.start }
      : { axis: 'vertical', position: 1 - e.position, start: e.start, end: e.end },
  );
}

/** Turns a document with its image 90° clockwise; `image` is the turned image record (W' = H, H' = W). */
export function rotateDocument(doc: AnnotationDocument, image: CapturedImageResult): AnnotationDocument {
  const W = doc.image.widthPixels;
  const H = doc.image.heightPixels;
  checkSizes(W, H, image.widthPixels, image.heightPixels);
  const annotations = doc.annotations.map((a) => turnAnnotation(a, W, H));
  return validated({ ...doc, image, crop: { ...FULL_CROP }, annotations, selectedId: null });
}

function rescale(a: Annotation, sx: number, sy: number, side: number, fy: number): Annotation {
  const p = (q: Point): Point => ({ x: q.x * sx, y: q.y * sy });
  const r = (q: Rect): Rect => ({ x: q.x * sx, y: q.y * sy, width: q.width * sx, height: q.height * sy });
  switch (a.kind) {
    case 'arrow':
    case 'line':
      return { ...a, start: p(a.start), end: p(a.end), ...(a.control ? { control: p(a.control) } : {}), strokeWidth: a.strokeWidth * side };
    case 'measurement':
      return { ...a, start: p(a.start), end: p(a.end), strokeWidth: a.strokeWidth * side };
    case 'rectangle':
    case 'ellipse':
      return {
        ...a,
        rect: r(a.rect),
        strokeWidth: a.strokeWidth * side,
        ...(a.cornerRadius !== undefined ? { cornerRadius: a.cornerRadius * side } : {}),
      };
    case 'redaction':
    case 'highlight':
      return { ...a, rect: r(a.rect) };
    case 'pen':
      return { ...a, points: a.points.map(p), strokeWidth: a.strokeWidth * side };
    case 'mosaicStroke':
      return { ...a, points: a.points.map(p), diameter: a.diameter * side };
    case 'text':
      return { ...a, origin: p(a.origin), fontSize: a.fontSize * fy, strokeWidth: a.strokeWidth * side };
    case 'tag':
      return { ...a, anchor: p(a.anchor), fontSize: a.fontSize * fy };
    case 'qr':
      return { ...a, origin: p(a.origin), size: a.size * sx, strokeWidth: a.strokeWidth * side };
    case 'number':
      return { ...a, center: p(a.center), strokeWidth: a.strokeWidth * side };
  }
}

/** Moves a document onto an image of another size, keeping pixel positions from the top-left. */
export function replaceImage(doc: AnnotationDocument, image: CapturedImageResult): AnnotationDocument {
  const W0 = doc.image.widthPixels;
  const H0 = doc.image.heightPixels;
  const W1 = image.widthPixels;
  const H1 = image.heightPixels;
  checkSizes(W0, H0, W1, H1);
  const side = Math.min(W0, H0) / Math.min(W1, H1);
  const annotations = doc.annotations.map((a) => rescale(a, W0 / W1, H0 / H1, side, H0 / H1));
  return validated({ ...doc, image, crop: { ...FULL_CROP }, annotations });
}
