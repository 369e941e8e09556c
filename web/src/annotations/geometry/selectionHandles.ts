import type { Annotation, Point, Rect } from '../model/types';
import { annotationBounds, extentOfPoints, rectOfExtent } from './bounds';
import { curveMiddle } from './curve';
import type { CompassHandle, HandleName } from './handles';
import type { ImageSize } from './layout';
import type { TextMeasurer } from './text';
import { defaultMeasurer } from './text';

/** Diameter of point and compass handles, and width of edge bands, in screen pixels. */
export const HANDLE_DIAMETER = 12;
export const HANDLE_BORDER = 2;
export const EDGE_BAND = 10;

export type SelectionHandles =
  | { type: 'points'; handles: { name: HandleName; point: Point }[] }
  | { type: 'frame'; frame: Rect; handles: { name: CompassHandle; point: Point }[] };

const compassPoints = (r: Rect): { name: CompassHandle; point: Point }[] => {
  const x0 = r.x;
  const x1 = r.x + r.width / 2;
  const x2 = r.x + r.width;
  const y0 = r.y;
  const y1 = r.y + r.height / 2;
  const y2 = r.y + r.height;
  return [
    { name: 'northWest', point: { x: x0, y: y0 } },
    { name: 'north', point: { x: x1, y: y0 } },
    { name: 'northEast', point: { x: x2, y: y0 } },
    { name: 'east', point: { x: x2, y: y1 } },
    { name: 'southEast', point: { x: x2, y: y2 } },
    { name: 'south', point: { x: x1, y: y2 } },
    { name: 'southWest', point: { x: x0, y: y2 } },
    { name: 'west', point: { x: x0, y: y1 } },
  ];
};

/** Where the selected annotation's handles sit, in image fractions. */
export function selectionHandles(a: Annotation, image: ImageSize, measure: TextMeasurer = defaultMeasurer()): SelectionHandles {
  switch (a.kind) {
    case 'arrow':
    case 'line':
      return {
        type: 'points',
        handles: [
          { name: 'start', point: a.start },
          { name: 'end', point: a.end },
          { name: 'bend', point: curveMiddle(a.start, a.end, a.control) },
        ],
      };
    case 'measurement':
      return { type: 'points', handles: [{ name: 'start', point: a.start }, { name: 'end', point: a.end }] };
    case 'number':
      return { type: 'points', handles: [{ name: 'size', point: { x: Math.min(1, a.center.x + a.strokeWidth), y: Math.min(1, a.center.y + a.strokeWidth) } }] };
    default: {
      const frame = a.kind === 'pen' ? rectOfExtent(extentOfPoints(a.points)) : annotationBounds(a, image, measure);
      return { type: 'frame', frame, handles: compassPoints(frame) };
    }
  }
}
