// Keeps the preview scrolled to the end the image grows at, until the user
// scrolls it away with the pointer or the wheel; scrolling back to within 24
// pixels of that end follows again.
import { useCallback, useEffect, useLayoutEffect, useRef, type RefObject } from 'react';
import type { FrameSampler } from './useFrameSampler';

const FOLLOW_DISTANCE_PX = 24;
const WHEEL_MARK_MS = 160;

export type PreviewFollowingOptions = {
  previewRef: RefObject<HTMLDivElement | null>;
  stitchRef: RefObject<HTMLDivElement | null>;
  sampler: Pick<FrameSampler, 'size' | 'stitchedHeight' | 'growingEnd'>;
};

export function usePreviewFollowing({ previewRef, stitchRef, sampler }: PreviewFollowingOptions) {
  const { size, stitchedHeight, growingEnd } = sampler;
  const follow = useRef(true);
  const frameRequest = useRef<number | null>(null);
  const followGrowingEnd = useCallback(() => {
    const preview = previewRef.current;
    if (!preview || !follow.current || stitchedHeight.current === 0) return;
    const apply = () => {
      preview.scrollTop = growingEnd.current === 'up' ? 0 : preview.scrollHeight;
    };
    apply();
    if (frameRequest.current !== null) cancelAnimationFrame(frameRequest.current);
    frameRequest.current = requestAnimationFrame(() => {
      frameRequest.current = null;
      apply();
    });
  }, [previewRef, stitchedHeight, growingEnd]);
  useLayoutEffect(followGrowingEnd, [size, followGrowingEnd]);
  useEffect(() => {
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(followGrowingEnd);
    if (previewRef.current) observer.observe(previewRef.current);
    if (stitchRef.current) observer.observe(stitchRef.current);
    return () => {
      observer.disconnect();
      if (frameRequest.current !== null) cancelAnimationFrame(frameRequest.current);
    };
  }, [followGrowingEnd, previewRef, stitchRef]);

  // Only a scroll the user made, with the pointer held or just after a wheel turn, changes whether the preview follows.
  const pointerHeld = useRef(false);
  const wheelUntil = useRef(0);
  const onScroll = () => {
    const preview = previewRef.current;
    if (!preview || (!pointerHeld.current && performance.now() > wheelUntil.current)) return;
    const distance =
      growingEnd.current === 'up' ? preview.scrollTop : preview.scrollHeight - preview.clientHeight - preview.scrollTop;
    follow.current = distance <= FOLLOW_DISTANCE_PX;
    wheelUntil.current = 0;
  };

  /** The preview's own handlers. */
  return {
    onScroll,
    onPointerDown: () => {
      pointerHeld.current = true;
    },
    onPointerUp: () => {
      pointerHeld.current = false;
    },
    onPointerCancel: () => {
      pointerHeld.current = false;
    },
    onWheel: () => {
      wheelUntil.current = performance.now() + WHEEL_MARK_MS;
    },
  };
}
