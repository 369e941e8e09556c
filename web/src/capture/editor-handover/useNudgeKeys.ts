// The arrow keys on a region still adjustable in the editor: 1 pixel a press,
// 10 with Shift, unless the focus is on something that uses the arrows itself.
import { useEffect } from 'react';
import type { Point } from '../types';
import { useLatest } from '../useLatest';

const ARROWS: Readonly<Record<string, Point>> = {
  ArrowLeft: { x: -1, y: 0 },
  ArrowRight: { x: 1, y: 0 },
  ArrowUp: { x: 0, y: -1 },
  ArrowDown: { x: 0, y: 1 },
};

const OWNS_ARROWS =
  'input, textarea, select, [contenteditable="true"], [role="toolbar"], [role="menu"], [role="listbox"], [role="radiogroup"], [role="slider"], [role="dialog"]';

type ArrowKey = Pick<KeyboardEvent, 'key' | 'shiftKey' | 'ctrlKey' | 'altKey' | 'metaKey' | 'isComposing' | 'defaultPrevented'>;

/** The move in pixels an arrow key asks of the region, or null when the key is not the region's. */
export function nudgeFromKey(event: ArrowKey, target: EventTarget | null): Point | null {
  const arrow = ARROWS[event.key];
  if (!arrow || event.ctrlKey || event.altKey || event.metaKey || event.isComposing || event.defaultPrevented) return null;
  if (target instanceof Element && target.closest(OWNS_ARROWS)) return null;
  const step = event.shiftKey ? 10 : 1;
  return { x: arrow.x * step, y: arrow.y * step };
}

export function useNudgeKeys(nudge: (deltaPixels: Point) => void): void {
  const latest = useLatest(nudge);
  useEffect(() => {
    const down = (event: KeyboardEvent) => {
      const delta = nudgeFromKey(event, event.target);
      if (!delta) return;
      event.preventDefault();
      latest.current(delta);
    };
    // Capturing, so the editor (which holds keys back while the moved region
    // is captured again) never sees an arrow first, whichever listened first.
    window.addEventListener('keydown', down, true);
    return () => window.removeEventListener('keydown', down, true);
  }, [latest]);
}
