// Hit testing and rectangle arithmetic of the selection, all in global points.
import type { Point, Rect, UiElementInfo, WindowInfo } from '../types';

export const DRAG_THRESHOLD = 6;
export const MINIMUM_SELECTION = 8;

// Window levels of the desktop's own furniture (panels and the shell's status layers), never offered as targets.
const EXCLUDED_LAYERS = new Set([20, 24, 25]);
const HIGHEST_LAYER = 2_147_483_629;

function finiteRect(rect: Rect): boolean {
  return [rect.x, rect.y, rect.width, rect.height].every(Number.isFinite);
}

export function isWindowEligible(window: WindowInfo, displayId: string): boolean {
  const { layer, framePoints: frame } = window;
  return (
    window.displayId === displayId &&
    window.isOnScreen === true &&
    Number.isInteger(layer) &&
    layer >= 0 &&
    layer <= HIGHEST_LAYER &&
    !EXCLUDED_LAYERS.has(layer) &&
    finiteRect(frame) &&
    frame.width > 0 &&
    frame.height > 0 &&
    (layer === 0 || (frame.width >= MINIMUM_SELECTION && frame.height >= MINIMUM_SELECTION))
  );
}

/** Left and top edges inclusive, right and bottom exclusive. */
function containsHalfOpen(rect: Rect, point: Point): boolean {
  return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

function lowestZ<T extends { zIndex: number }>(items: Iterable<T>): T | null {
  let best: T | null = null;
  for (const item of items) if (best === null || item.zIndex < best.zIndex) best = item;
  return best;
}

export function frontmostWindow(windows: readonly WindowInfo[]): WindowInfo | null {
  return lowestZ(windows.filter((window) => isWindowEligible(window, window.displayId)));
}

export function windowAtPoint(point: Point, windows: readonly WindowInfo[], displayId: string): WindowInfo | null {
  return lowestZ(windows.filter((w) => isWindowEligible(w, displayId) && containsHalfOpen(w.framePoints, point)));
}

function kindRank(kind: string): number {
  if (kind === 'webElement') return 2;
  if (kind === 'menuBarItem') return 1;
  return 0;
}

export function uiElementAtPoint(
  point: Point,
  uiElements: readonly UiElementInfo[],
  displayId: string,
): UiElementInfo | null {
  let best: UiElementInfo | null = null;
  for (const element of uiElements) {
    const frame = element.framePoints;
    if (element.displayId !== displayId || !(frame.width > 0) || !(frame.height > 0)) continue;
    if (!containsHalfOpen(frame, point)) continue;
    if (
      best === null ||
      kindRank(element.kind) > kindRank(best.kind) ||
      (kindRank(element.kind) === kindRank(best.kind) && element.zIndex < best.zIndex)
    ) {
      best = element;
    }
  }
  return best;
}

export function clipRect(rect: Rect, bounds: Rect): Rect {
  const left = Math.max(rect.x, bounds.x);
  const top = Math.max(rect.y, bounds.y);
  const width = Math.max(0, Math.min(rect.x + rect.width, bounds.x + bounds.width) - left);
  const height = Math.max(0, Math.min(rect.y + rect.height, bounds.y + bounds.height) - top);
  return {
    x: Math.min(left, bounds.x + bounds.width),
    y: Math.min(top, bounds.y + bounds.height),
    width,
    height,
  };
}

export function keepInside(rect: Rect, bounds: Rect): Rect {
  return {
    x: Math.min(Math.max(rect.x, bounds.x), bounds.x + bounds.width - rect.width),
    y: Math.min(Math.max(rect.y, bounds.y), bounds.y + bounds.height - rect.height),
    width: rect.width,
    height: rect.height,
  };
}

export function rectFromPoints(a: Point, b: Point): Rect {
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, width: Math.abs(a.x - b.x), height: Math.abs(a.y - b.y) };
}

export function hasMinimumSize(rect: Rect, minimum = MINIMUM_SELECTION): boolean {
  return rect.width >= minimum && rect.height >= minimum;
}

/** `rect` has a positive size and lies inside `bounds`, edges inclusive. */
export function containsRect(bounds: Rect, rect: Rect): boolean {
  return (
    rect.width > 0 &&
    rect.height > 0 &&
    rect.x >= bounds.x &&
    rect.y >= bounds.y &&
    rect.x + rect.width <= bounds.x + bounds.width &&
    rect.y + rect.height <= bounds.y + bounds.height
  );
}

/** All edges inclusive. */
export function containsPoint(rect: Rect, point: Point): boolean {
  return point.x >= rect.x && point.x <= rect.x + rect.width && point.y >= rect.y && point.y <= rect.y + rect.height;
}

export function movedPastThreshold(a: Point, b: Point): boolean {
  return Math.abs(a.x - b.x) >= DRAG_THRESHOLD || Math.abs(a.y - b.y) >= DRAG_THRESHOLD;
}

export function unionRectPoint(rect: Rect, point: Point): Rect {
  const x = Math.min(rect.x, point.x);
  const y = Math.min(rect.y, point.y);
  return {
    x,
    y,
    width: Math.max(rect.x + rect.width, point.x) - x,
    height: Math.max(rect.y + rect.height, point.y) - y,
  };
}

export function unionRects(a: Rect, b: Rect): Rect {
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return {
    x,
    y,
    width: Math.max(a.x + a.width, b.x + b.width) - x,
    height: Math.max(a.y + a.height, b.y + b.height) - y,
  };
}

export function sameRect(a: Rect, b: Rect): boolean {
  return a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
}
