// Where a box of `size` centred on `rect` goes: its top left, moved as little
// as keeps it `margin` inside the page (at the page's top left when it is
// larger than the page). Page points.
import type { PixelSize, Point, Rect } from '../types';

const MARGIN = 8;

export function centredOn(rect: Rect, size: PixelSize, page: PixelSize, margin = MARGIN): Point {
  const clamp = (value: number, room: number, extent: number) =>
    Math.max(margin, Math.min(value, room - margin - extent));
  return {
    x: Math.round(clamp(rect.x + rect.width / 2 - size.width / 2, page.width, size.width)),
    y: Math.round(clamp(rect.y + rect.height / 2 - size.height / 2, page.height, size.height)),
  };
}
