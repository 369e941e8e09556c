import type { PixelSize, Rect } from '../types';

const OUTSIDE_GAP = 6;
const TOP_MARGIN = 4;
const EDGE_MARGIN = 4;

export type PopoverPlacement = { placement: 'outside' | 'inside'; alignment: 'left' | 'right' };

/** The size the popover is assumed to take before it is measured. */
export function estimatedPopoverSize(interactive: boolean, presets: number, recents: number, text: string): PixelSize {
  if (!interactive) return { width: Math.max(62, text.length * 7 + 14), height: 22 };
  if (presets === 0 && recents === 0) return { width: 250, height: 32 };
  let height = 74 + Math.ceil(presets / 3) * 25;
  if (recents > 0) height += 24 + Math.ceil(recents / 3) * 25;
  return { width: 250, height };
}

/** Above the selection when there is room (left- or, when interactive, right-aligned), else inside it. */
export function placePopover(rect: Rect, viewport: PixelSize, size: PixelSize, interactive: boolean): PopoverPlacement {
  const fitsLeft = rect.x + size.width <= viewport.width - EDGE_MARGIN && rect.x >= EDGE_MARGIN;
  const fitsRight = interactive && rect.x + rect.width - size.width >= EDGE_MARGIN;
  const roomAbove = rect.y >= size.height + OUTSIDE_GAP + TOP_MARGIN;
  return {
    placement: roomAbove && (fitsLeft || fitsRight) ? 'outside' : 'inside',
    alignment: rect.x + size.width <= viewport.width - EDGE_MARGIN ? 'left' : 'right',
  };
}

const AVOID_GAP = 6;

const overlaps = (a: Rect, b: Rect, margin = 0) =>
  a.x < b.x + b.width + margin && b.x < a.x + a.width + margin && a.y < b.y + b.height + margin && b.y < a.y + a.height + margin;

/**
 * The popover's top-left (display points) beside a selection that other
 * controls, the `obstacles`, may cover: left of the selection first, then above
 * it, right of it, below it, then around each obstacle. The first place clear
 * of the selection and of every obstacle wins, else the first clear of the
 * obstacles, else the first. Every place is kept 4 points inside the viewport.
 */
export function placeAvoiding(rect: Rect, size: PixelSize, viewport: PixelSize, obstacles: readonly Rect[]): { x: number; y: number } {
  const { width: w, height: h } = size;
  const clampX = (x: number) => Math.min(Math.max(x, EDGE_MARGIN), Math.max(EDGE_MARGIN, viewport.width - EDGE_MARGIN - w));
  const clampY = (y: number) => Math.min(Math.max(y, EDGE_MARGIN), Math.max(EDGE_MARGIN, viewport.height - EDGE_MARGIN - h));
  const leftOf = rect.x - AVOID_GAP - w;
  const raw: { x: number; y: number }[] = [{ x: leftOf, y: rect.y }];
  for (const o of obstacles) raw.push({ x: leftOf, y: o.y + o.height + AVOID_GAP }, { x: leftOf, y: o.y - AVOID_GAP - h });
  raw.push({ x: rect.x, y: rect.y - AVOID_GAP - h });
  for (const o of obstacles) raw.push({ x: rect.x, y: o.y - AVOID_GAP - h });
  raw.push({ x: leftOf, y: rect.y }, { x: rect.x + rect.width + AVOID_GAP, y: rect.y }, { x: rect.x, y: rect.y + rect.height + AVOID_GAP });
  const first = { x: clampX(leftOf), y: clampY(rect.y) };
  for (const o of obstacles) {
    raw.push(
      { x: first.x, y: o.y + o.height + AVOID_GAP },
      { x: first.x, y: o.y - AVOID_GAP - h },
      { x: o.x + o.width + AVOID_GAP, y: first.y },
      { x: o.x - AVOID_GAP - w, y: first.y },
    );
  }
  const candidates = raw.map((p) => ({ x: clampX(p.x), y: clampY(p.y) }));
  const box = (p: { x: number; y: number }) => ({ x: p.x, y: p.y, width: w, height: h });
  const clearOfObstacles = (p: { x: number; y: number }) => obstacles.every((o) => !overlaps(box(p), o, AVOID_GAP));
  return (
    candidates.find((p) => clearOfObstacles(p) && !overlaps(box(p), rect)) ??
    candidates.find(clearOfObstacles) ??
    candidates[0]!
  );
}
