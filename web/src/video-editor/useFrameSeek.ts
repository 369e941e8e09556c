// Coalesces seeks during a drag to one per animation frame; the last requested
// time wins, and a final seek on release goes out at once.
import { useCallback, useEffect, useMemo, useRef } from 'react';

export type FrameSeek = { request(timeMs: number): void; flush(timeMs: number): void };

export function useFrameSeek(onSeek: (timeMs: number) => void): FrameSeek {
  const pending = useRef<number | null>(null);
  const frame = useRef<number | null>(null);
  const seek = useRef(onSeek);
  seek.current = onSeek;

  const cancel = useCallback(() => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = null;
    pending.current = null;
  }, []);

  useEffect(() => cancel, [cancel]);

  const request = useCallback((timeMs: number) => {
    pending.current = timeMs;
    if (frame.current !== null) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      const time = pending.current;
      pending.current = null;
      if (time !== null) seek.current(time);
    });
  }, []);

  const flush = useCallback(
    (timeMs: number) => {
      cancel();
      seek.current(timeMs);
    },
    [cancel],
  );

  return useMemo(() => ({ request, flush }), [request, flush]);
}
