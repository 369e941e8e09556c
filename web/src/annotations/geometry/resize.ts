import type { Point, Rect } from '../model/types';
import { clamp, round12 } from '../model/round';
import type { CompassHandle } from './handles';
import { handleEdges } from './handles';

export const MIN_SIZE = 0.005;
const MIN_DENOMINATOR = 2 ** -52;

export type ResizeOptions = { fromCenter?: boolean; aspectRatio?: number };

const roundRect = (r: Rect): Rect => ({ x: round12(r.x), y: round12(r.y), width: round12(r.width), height: round12(r.height) });

/** Resizes a rect (fractions) by dragging a compass handle to `p`. */
export function resizeRect(rect: Rect, handle: CompassHandle, p: Point, options: ResizeOptions = {}): Rect {
  const m = MIN_SIZE;
  const edges = handleEdges(handle);
  const horizontal = edges.west || edges.east;
  const vertical = edges.north || edges.south;
  let west = rect.x;
  let east = rect.x + rect.width;
  let north = rect.y;
  let south = rect.y + rect.height;
  const c = { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };

  if (options.fromCenter) {
    if (horizontal) {
      const half = Math.max(m / 2, Math.min(Math.abs(p.x - c.x), c.x, 1 - c.x));
      west = c.x - half;
      east = c.x + half;
    }
    if (vertical) {
      const half = Math.max(m / 2, Math.min(Math.abs(p.y - c.y), c.y, 1 - c.y));
      north = c.y - half;
      south = c.y + half;
    }
  } else {
    if (edges.west) west = clamp(p.x, 0, east - m);
    if (edges.east) east = clamp(p.x, west + m, 1);
    if (edges.north) north = clamp(p.y, 0, south - m);
    if (edges.south) south = clamp(p.y, north + m, 1);
  }

  const a = options.aspectRatio;
  if (a === undefined || !(a > 0) || !Number.isFinite(a)) return roundRect({ x: west, y: north, width: east - west, height: south - north });

  let w = east - west;
  let h = south - north;
  if (w / h > a) h = w / a;
  else w = h * a;
  // The fixed point: the centre, else the edge opposite a moving one, else the middle of the axis.
  const fixX = options.fromCenter ? c.x : edges.west ? east : edges.east ? west : c.x;
  const fixY = options.fromCenter ? c.y : edges.north ? south : edges.south ? north : c.y;
  const shareX = options.fromCenter || !horizontal ? 0.5 : edges.west ? 1 : 0;
  const shareY = options.fromCenter || !vertical ? 0.5 : edges.north ? 1 : 0;
  let factor = 1;
  const limit = (room: number, extent: number) => {
    if (extent > room) factor = Math.min(factor, room / Math.max(extent, MIN_DENOMINATOR));
  };
  limit(fixX, w * shareX);
  limit(1 - fixX, w * (1 - shareX));
  limit(fixY, h * shareY);
  limit(1 - fixY, h * (1 - shareY));
  w *= Math.max(0, factor);
  h *= Math.max(0, factor);
  return roundRect({ x: fixX - w * shareX, y: fixY - h * shareY, width: w, height: h });
}

/** Maps points from one rect onto another; a point on a zero-size axis goes to the new origin. */
export function mapPoints(points: readonly Point[], from: Rect, to: Rect): Point[] {
  return points.map((p) => ({
    x: round12(from.width === 0 ? to.x : to.x + ((p.x - from.x) / from.width) * to.width),
    y: round12(from.height === 0 ? to.y : to.y + ((p.y - from.y) / from.height) * to.height),
  }));
}
