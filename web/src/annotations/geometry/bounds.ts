import type { Annotation, Point, Rect } from '../model/types';
import { curveExtent } from './curve';
import type { ImageSize } from './layout';
import { inlineTagLayout, inlineTextLayout, legacyTagLayout, legacyTextBounds, qrSidePixels, toFractions } from './layout';
import type { TextMeasurer } from './text';
import { defaultMeasurer } from './text';

export type Extent = { minimumX: number; minimumY: number; maximumX: number; maximumY: number };

export const extentOfPoints = (points: readonly Point[]): Extent => ({
  minimumX: Math.min(...points.map((p) => p.x)),
  minimumY: Math.min(...points.map((p) => p.y)),
  maximumX: Math.max(...points.map((p) => p.x)),
  maximumY: Math.max(...points.map((p) => p.y)),
});

export const extentOfRect = (r: Rect): Extent => ({ minimumX: r.x, minimumY: r.y, maximumX: r.x + r.width, maximumY: r.y + r.height });
export const rectOfExtent = (e: Extent): Rect => ({ x: e.minimumX, y: e.minimumY, width: e.maximumX - e.minimumX, height: e.maximumY - e.minimumY });

export function qrSquare(origin: Point, size: number, image: ImageSize): Rect {
  const side = qrSidePixels(origin, size, image);
  return { x: origin.x, y: origin.y, width: side / image.width, height: side / image.height };
}

function textBounds(a: Annotation, image: ImageSize, measure: TextMeasurer): Rect | null {
  if (a.kind === 'text') return a.textLayout === 'inline' ? toFractions(inlineTextLayout(a, image, measure).bounds, image) : legacyTextBounds(a);
  if (a.kind === 'tag') {
    const bounds = a.textLayout === 'inline' ? inlineTagLayout(a, image, measure).bounds : legacyTagLayout(a, image).bounds;
    return toFractions(bounds, image);
  }
  return null;
}

/** The defining geometry's extent, stroke not included. */
export function annotationExtent(a: Annotation, image: ImageSize, measure: TextMeasurer = defaultMeasurer()): Extent {
  switch (a.kind) {
    case 'arrow':
    case 'line':
      return curveExtent(a.start, a.end, a.control);
    case 'measurement':
      return extentOfPoints([a.start, a.end]);
    case 'rectangle':
    case 'ellipse':
    case 'redaction':
    case 'highlight':
      return extentOfRect(a.rect);
    case 'pen':
    case 'mosaicStroke':
      return extentOfPoints(a.points);
    case 'text':
      return a.textLayout === 'inline' ? extentOfRect(textBounds(a, image, measure)!) : extentOfPoints([a.origin]);
    case 'tag':
      return extentOfRect(textBounds(a, image, measure)!);
    case 'qr':
      return extentOfRect(qrSquare(a.origin, a.size, image));
    case 'number':
      return extentOfPoints([a.center]);
  }
}

const clipRect = (e: Extent): Rect => {
  const x = Math.max(0, e.minimumX);
  const y = Math.max(0, e.minimumY);
  return { x, y, width: Math.max(0, Math.min(1, e.maximumX) - x), height: Math.max(0, Math.min(1, e.maximumY) - y) };
};

/** What the user sees and grabs, as a rect of fractions. */
export function annotationBounds(a: Annotation, image: ImageSize, measure: TextMeasurer = defaultMeasurer()): Rect {
  switch (a.kind) {
    case 'mosaicStroke': {
      const e = extentOfPoints(a.points);
      const r = a.diameter / 2;
      return clipRect({ minimumX: e.minimumX - r, minimumY: e.minimumY - r, maximumX: e.maximumX + r, maximumY: e.maximumY + r });
    }
    case 'text':
    case 'tag':
      return textBounds(a, image, measure)!;
    case 'number': {
      const r = a.strokeWidth;
      return clipRect({ minimumX: a.center.x - r, minimumY: a.center.y - r, maximumX: a.center.x + r, maximumY: a.center.y + r });
    }
    case 'qr':
      return qrSquare(a.origin, a.size, image);
    default:
      return rectOfExtent(annotationExtent(a, image, measure));
  }
}
