// The editor's interactive areas, reported so the native side lets clicks
// outside them pass through the window to the desktop beneath.
import type { PixelSize, Rect } from '../types';

// The annotation editor names its parts `annotation-editor__*`: its image stage
// (with the annotations' handles and the crop frame), crop handles reaching past
// the image's edge and the inline text field are listed under those names too.
// Without them a click on the screenshot itself fell through to the window below.
export const INTERACTIVE_SELECTORS = [
  '.annotation-stage',
  '.annotation-editor__stage',
  '.annotation-editor__handle',
  '.annotation-editor__crop-handle',
  '.annotation-editor__text-input',
  '.annotation-editor__topbar',
  '[role="toolbar"]',
  '[role="dialog"]',
  '[role="menu"]',
  '[role="alert"]',
  '[role="status"]',
  '.annotation-point',
  '.annotation-adjustment',
  '.annotation-adjustment .resize-handle',
  '.annotation-adjustment .capture-resize-edge',
  '.capture-text-recognition__panel',
  '.annotation-inline-text',
  '.crop-transform-surface .rect-transform-surface__handle',
  '.capture-qr__panel',
].join(', ');

const GROW = 6;
const MAXIMUM_REGIONS = 64;

function inside(outer: Rect, inner: Rect): boolean {
  return (
    inner.x >= outer.x &&
    inner.y >= outer.y &&
    inner.x + inner.width <= outer.x + outer.width &&
    inner.y + inner.height <= outer.y + outer.height
  );
}

/**
 * Page rectangles grown by 6 pixels, clipped to the window and normalised to
 * fractions of it. More than 64 regions report none: the whole window then
 * stays interactive, which is safe, where a truncated list would drop clicks.
 */
export function regionsFromRects(rects: readonly Rect[], window: PixelSize): Rect[] {
  if (!(window.width > 0) || !(window.height > 0)) return [];
  const regions: Rect[] = [];
  for (const rect of rects) {
    if (!(rect.width > 0) || !(rect.height > 0)) continue;
    const left = Math.max(0, rect.x - GROW);
    const top = Math.max(0, rect.y - GROW);
    const right = Math.min(window.width, rect.x + rect.width + GROW);
    const bottom = Math.min(window.height, rect.y + rect.height + GROW);
    if (right <= left || bottom <= top) continue;
    const region = {
      x: left / window.width,
      y: top / window.height,
      width: (right - left) / window.width,
      height: (bottom - top) / window.height,
    };
    if (regions.some((kept) => inside(kept, region))) continue;
    regions.push(region);
  }
  return regions.length > MAXIMUM_REGIONS ? [] : regions;
}

function hidden(element: Element, layer: Element): boolean {
  for (let node: Element | null = element; node && node !== layer.parentElement; node = node.parentElement) {
    if (node instanceof HTMLElement && node.hidden) return true;
  }
  return getComputedStyle(element).visibility === 'hidden';
}

/** The regions of the editor layer; none while a modal dialog is open in it. */
export function computeHitRegions(layer: Element, window: PixelSize): Rect[] {
  if (!(window.width > 0) || !(window.height > 0) || layer.querySelector('[aria-modal="true"]')) return [];
  const rects: Rect[] = [];
  for (const element of Array.from(layer.querySelectorAll(INTERACTIVE_SELECTORS))) {
    if (hidden(element, layer)) continue;
    const box = element.getBoundingClientRect();
    rects.push({ x: box.left, y: box.top, width: box.width, height: box.height });
  }
  return regionsFromRects(rects, window);
}
