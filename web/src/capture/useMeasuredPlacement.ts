// A box placed from its own rendered size: `place` answers its top-left corner
// in page points (or null: not placed) and is asked again whenever the box
// resizes or one of `deps` changes, as a layout effect's dependencies.
import { useLayoutEffect, useRef, useState, type DependencyList, type RefObject } from 'react';
import type { PixelSize, Point } from './types';

export function useMeasuredPlacement<T extends HTMLElement>(
  place: (size: PixelSize) => Point | null,
  deps: DependencyList,
): { box: RefObject<T | null>; at: Point | null } {
  const box = useRef<T | null>(null);
  const [at, setAt] = useState<Point | null>(null);
  useLayoutEffect(() => {
    const node = box.current;
    if (!node) {
      setAt(null);
      return;
    }
    const update = () => {
      const next = place({ width: node.offsetWidth, height: node.offsetHeight });
      setAt((current) => (next && current && current.x === next.x && current.y === next.y ? current : next));
    };
    update();
    const resized = typeof ResizeObserver === 'function' ? new ResizeObserver(update) : null;
    resized?.observe(node);
    return () => resized?.disconnect();
  }, deps);
  return { box, at };
}
