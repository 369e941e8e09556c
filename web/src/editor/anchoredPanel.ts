// Where a toolbar panel goes across: centred on the button that opened it and
// kept a margin inside the window.
import { useLayoutEffect, useState, type CSSProperties, type RefObject } from 'react';

const WINDOW_MARGIN = 8;

export type Span = { left: number; width: number };

/**
 * The panel's left edge relative to its container's, in window pixels;
 * `container` is the box the panel is laid out from.
 */
export function anchoredPanelLeft(anchor: Span, panelWidth: number, container: Span, windowWidth: number): number {
  const centre = anchor.left + anchor.width / 2;
  const lowest = WINDOW_MARGIN;
  const highest = Math.max(lowest, windowWidth - WINDOW_MARGIN - panelWidth);
  return Math.min(highest, Math.max(lowest, centre - panelWidth / 2)) - container.left;
}

/**
 * Places `panel` under (or over) the element `anchor()` answers, again whenever
 * the panel, its container or the window change size. Answers the `left` to
 * put on the panel (positioned relative to its container).
 */
export function useAnchoredPanel(panel: RefObject<HTMLElement | null>, anchor: () => Element | null | undefined, key: unknown): CSSProperties | undefined {
  const [placed, setPlaced] = useState<number | null>(null);
  useLayoutEffect(() => {
    const node = panel.current;
    const container = node?.parentElement;
    if (!node || !container) return;
    const place = () => {
      const opener = anchor();
      if (!opener) return setPlaced(null);
      const a = opener.getBoundingClientRect();
      const c = container.getBoundingClientRect();
      setPlaced(anchoredPanelLeft({ left: a.left, width: a.width }, node.offsetWidth, { left: c.left, width: c.width }, window.innerWidth));
    };
    place();
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(place) : null;
    observer?.observe(node);
    observer?.observe(container);
    window.addEventListener('resize', place);
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', place);
    };
    // `anchor` is read afresh on every placement; `key` says when the opener changed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [panel, key]);
  return placed === null ? undefined : { left: placed };
}
