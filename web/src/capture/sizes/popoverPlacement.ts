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
