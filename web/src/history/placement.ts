// Where floating parts of the history windows go, and the editor host's frames.
import { historyPreviewRect } from '../editor';
import type { Point } from '../shared/geometry';

export type Size = { width: number; height: number };
export type { Point } from '../shared/geometry';
export type Box = Point & Size;

export const PIN_MENU_ASSUMED: Size = { width: 184, height: 164 };
export const PIN_MENU_MARGIN = 8;

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, high));

/** Keeps a menu of `menu` size opened at `point` inside the window, 8 px from every edge (the top left wins when it cannot fit). */
export function clampMenu(point: Point, window: Size, menu: Size = PIN_MENU_ASSUMED): Point {
  return {
    x: clamp(point.x, PIN_MENU_MARGIN, window.width - menu.width - PIN_MENU_MARGIN),
    y: clamp(point.y, PIN_MENU_MARGIN, window.height - menu.height - PIN_MENU_MARGIN),
  };
}

export const POPOVER_GAP = 4;

/**
 * Where a popover opened from `anchor` goes, in window coordinates: above the
 * anchor with their right edges aligned, flipped below when the room above is
 * too small, and shifted sideways so that it stays 8 px inside the window.
 * When neither side has room it takes the roomier one, pinned inside.
 */
export function placePopover(anchor: Box, popover: Size, window: Size): Point {
  const above = anchor.y - POPOVER_GAP - popover.height;
  const below = anchor.y + anchor.height + POPOVER_GAP;
  const roomAbove = anchor.y - POPOVER_GAP - PIN_MENU_MARGIN;
  const roomBelow = window.height - below - PIN_MENU_MARGIN;
  const fitsAbove = roomAbove >= popover.height;
  const fitsBelow = roomBelow >= popover.height;
  const y = fitsAbove || (!fitsBelow && roomAbove >= roomBelow) ? above : below;
  return {
    x: clamp(anchor.x + anchor.width - popover.width, PIN_MENU_MARGIN, window.width - popover.width - PIN_MENU_MARGIN),
    y: clamp(y, PIN_MENU_MARGIN, window.height - popover.height - PIN_MENU_MARGIN),
  };
}

export type EditorFrames = { displayFrame: Box; previewRect: Box };

/** The editor host's display frame (the window) and its preview rectangle, never empty. */
export function editorFrames(window: Size): EditorFrames {
  const displayFrame = { x: 0, y: 0, width: Math.max(1, window.width), height: Math.max(1, window.height) };
  const preview = historyPreviewRect(displayFrame);
  return { displayFrame, previewRect: { ...preview, width: Math.max(1, preview.width), height: Math.max(1, preview.height) } };
}
