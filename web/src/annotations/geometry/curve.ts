import type { Point } from '../model/types';
import { round12 } from '../model/round';

/** The point at t = 0.5 of the quadratic curve (the bend handle); the chord middle without a control. */
export function curveMiddle(start: Point, end: Point, control?: Point): Point {
  if (!control) return { x: (start.x + end.x) / 2, y: (start.y + end.y) / 2 };
  return { x: (start.x + end.x) / 4 + control.x / 2, y: (start.y + end.y) / 4 + control.y / 2 };
}

/** The control point that makes the curve pass through `middle` at t = 0.5. */
export function controlThrough(start: Point, end: Point, middle: Point): Point {
  return {
    x: round12(2 * middle.x - (start.x + end.x) / 2),
    y: round12(2 * middle.y - (start.y + end.y) / 2),
  };
}

function axisExtremes(s: number, c: number, e: number): number[] {
  const d = s - 2 * c + e;
  const t = d === 0 ? 0 : (s - c) / d;
  if (t > 0 && t < 1) return [s, e, (1 - t) ** 2 * s + 2 * (1 - t) * t * c + t * t * e];
  return [s, e];
}

/** Extent of a straight or quadratic path, curve extremes included. */
export function curveExtent(start: Point, end: Point, control?: Point) {
  const xs = control ? axisExtremes(start.x, control.x, end.x) : [start.x, end.x];
  const ys = control ? axisExtremes(start.y, control.y, end.y) : [start.y, end.y];
  return { minimumX: Math.min(...xs), minimumY: Math.min(...ys), maximumX: Math.max(...xs), maximumY: Math.max(...ys) };
}
