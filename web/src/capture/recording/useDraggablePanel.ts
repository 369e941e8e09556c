// A panel of the overlay page that the user can drag by a handle or move with
// the arrow keys, kept 8 points inside the window. Its place is remembered
// while the page lives, so a panel opened again returns where it was.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type PointerEvent, type RefObject } from 'react';
import type { ControlBarDrag } from '../../recording';
import { besideAnchor, clampPanel, type PanelAnchor, type PanelPoint } from './panelPlacement';

export type PanelMode = 'besideSelection' | 'current';

const ARROWS: Readonly<Record<string, PanelPoint>> = {
  ArrowLeft: { x: -1, y: 0 },
  ArrowRight: { x: 1, y: 0 },
  ArrowUp: { x: 0, y: -1 },
  ArrowDown: { x: 0, y: 1 },
};

function viewSize() {
  return { width: window.innerWidth, height: window.innerHeight };
}

export function useDraggablePanel(
  active: boolean,
  element: RefObject<HTMLElement | null>,
  anchor: PanelAnchor | null,
  mode: PanelMode,
) {
  const [position, setPosition] = useState<PanelPoint | null>(null);
  const known = useRef<PanelPoint | null>(null);
  const dragStart = useRef<{ pointerId: number; from: PanelPoint; pointer: PanelPoint } | null>(null);
  const [dragging, setDragging] = useState(false);
  const anchorRef = useRef(anchor);
  anchorRef.current = anchor;

  const place = useCallback(
    (point: PanelPoint) => {
      const node = element.current;
      if (!node) return;
      const rect = node.getBoundingClientRect();
      const clamped = clampPanel(point, { width: rect.width, height: rect.height }, viewSize());
      known.current = clamped;
      setPosition(clamped);
    },
    [element],
  );

  useLayoutEffect(() => {
    if (!active) return;
    const node = element.current;
    if (!node) return;
    const rect = node.getBoundingClientRect();
    const first =
      known.current ??
      (mode === 'current'
        ? { x: rect.left, y: rect.top }
        : besideAnchor(anchorRef.current, { width: rect.width, height: rect.height }, viewSize()));
    place(first);
    const again = () => known.current && place(known.current);
    window.addEventListener('resize', again);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(again);
    observer?.observe(node);
    return () => {
      window.removeEventListener('resize', again);
      observer?.disconnect();
    };
  }, [active, element, mode, place]);

  const end = useCallback((restore: boolean) => {
    const start = dragStart.current;
    if (!start) return;
    dragStart.current = null;
    setDragging(false);
    if (restore) place(start.from);
  }, [place]);

  const onPointerDown = useCallback(
    (event: PointerEvent<HTMLElement>) => {
      if (event.button !== 0 || !known.current) return;
      const handle = event.currentTarget;
      dragStart.current = { pointerId: event.pointerId, from: known.current, pointer: { x: event.clientX, y: event.clientY } };
      setDragging(true);
      try {
        handle.setPointerCapture(event.pointerId);
      } catch {
        // Without capture the drag still follows moves over the handle.
      }
      const move = (e: globalThis.PointerEvent) => {
        const start = dragStart.current;
        if (!start || e.pointerId !== start.pointerId) return;
        place({ x: start.from.x + e.clientX - start.pointer.x, y: start.from.y + e.clientY - start.pointer.y });
      };
      const stop = (restore: boolean) => (e: globalThis.PointerEvent) => {
        if (dragStart.current && e.pointerId !== dragStart.current.pointerId) return;
        handle.removeEventListener('pointermove', move);
        handle.removeEventListener('pointerup', released);
        handle.removeEventListener('pointercancel', cancelled);
        handle.removeEventListener('lostpointercapture', cancelled);
        end(restore);
      };
      const released = stop(false);
      const cancelled = stop(true);
      handle.addEventListener('pointermove', move);
      handle.addEventListener('pointerup', released);
      handle.addEventListener('pointercancel', cancelled);
      handle.addEventListener('lostpointercapture', cancelled);
    },
    [place, end],
  );

  const onKeyDown = useCallback(
    (event: KeyboardEvent<HTMLElement>) => {
      const step = ARROWS[event.key];
      if (!step || event.nativeEvent.isComposing || !known.current) return;
      event.preventDefault();
      const by = event.shiftKey ? 10 : 1;
      place({ x: known.current.x + step.x * by, y: known.current.y + step.y * by });
    },
    [place],
  );

  useEffect(() => {
    if (!active) end(true);
  }, [active, end]);

  const style: CSSProperties | undefined = position
    ? { position: 'fixed', left: position.x, top: position.y, right: 'auto', bottom: 'auto', transform: 'none' }
    : undefined;
  const drag: ControlBarDrag = { dragging, onPointerDown, onKeyDown, cancel: () => end(true) };
  return { style, drag, position };
}
