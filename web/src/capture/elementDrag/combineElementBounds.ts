import { clipRect, containsPoint, containsRect, sameRect, unionRectPoint, unionRects } from '../selection/geometry';
import type { Point, Rect } from '../types';

/** The elements under the anchor (`start`) and under the pointer (`end`) of a drag, in global points. */
export type ElementBounds = { start: Rect; end: Rect };

function usable(rect: Rect): boolean {
  return [rect.x, rect.y, rect.width, rect.height].every(Number.isFinite) && rect.width > 0 && rect.height > 0;
}

/**
 * The region a drag between two elements selects. Dragging out of an element
 * into the one that encloses it (a button into its toolbar) extends the inner
 * element to the pointer instead of taking the whole outer one.
 */
export function combineElementBounds(
  bounds: ElementBounds | null,
  anchor: Point,
  point: Point,
  displayFrame: Rect,
): Rect | null {
  if (!bounds || !usable(bounds.start) || !usable(bounds.end)) return null;
  if (!containsPoint(bounds.start, anchor) || !containsPoint(bounds.end, point)) return null;
  const enclosed = containsRect(bounds.end, bounds.start) && !sameRect(bounds.start, bounds.end);
  const rect = clipRect(enclosed ? unionRectPoint(bounds.start, point) : unionRects(bounds.start, bounds.end), displayFrame);
  return containsPoint(rect, anchor) && containsPoint(rect, point) ? rect : null;
}
