// Keeps the size popover clear of controls laid over the display: measured
// against the avoided element and its panels whenever either changes.
import { useLayoutEffect, useState, type CSSProperties, type RefObject } from 'react';
import type { PixelSize, Rect } from '../types';
import { placeAvoiding } from './popoverPlacement';

// The panels that open out of the editor's toolbar.
const PANELS = '.editor-tool-options, .editor-menu';

const boxOf = (element: Element): Rect | null => {
  const r = element.getBoundingClientRect();
  return r.width > 0 && r.height > 0 ? { x: r.left, y: r.top, width: r.width, height: r.height } : null;
};

/**
 * The popover's place relative to the selection (`rect`, display points; the
 * page covers the display), or undefined without an element to avoid.
 */
export function useAvoidingPlacement(
  popover: RefObject<HTMLElement | null>,
  rect: Rect,
  viewport: PixelSize,
  avoid: (() => Element | null) | undefined,
): CSSProperties | undefined {
  const [at, setAt] = useState<{ x: number; y: number } | null>(null);
  const { x, y, width, height } = rect;
  useLayoutEffect(() => {
    const node = popover.current;
    if (!avoid || !node) {
      setAt(null);
      return;
    }
    const place = () => {
      const element = avoid();
      const obstacles = element
        ? [element, ...element.querySelectorAll(PANELS)].map(boxOf).filter((r): r is Rect => r !== null)
        : [];
      const size = { width: node.offsetWidth, height: node.offsetHeight };
      const next = placeAvoiding({ x, y, width, height }, size, viewport, obstacles);
      setAt((current) => (current && current.x === next.x && current.y === next.y ? current : next));
    };
    place();
    const resized = typeof ResizeObserver === 'function' ? new ResizeObserver(place) : null;
    resized?.observe(node);
    const element = avoid();
    if (element) resized?.observe(element);
    const changed = typeof MutationObserver === 'function' && element ? new MutationObserver(place) : null;
    changed?.observe(element!, { subtree: true, childList: true, attributes: true, attributeFilter: ['style', 'class', 'hidden'] });
    return () => {
      resized?.disconnect();
      changed?.disconnect();
    };
  }, [popover, avoid, x, y, width, height, viewport.width, viewport.height]);
  if (!avoid || !at) return undefined;
  return { left: at.x - x, top: at.y - y, right: 'auto', bottom: 'auto' };
}
