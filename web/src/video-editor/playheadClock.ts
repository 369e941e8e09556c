// A small observable time. The playhead line and the readouts subscribe to it,
// so moving the playhead redraws them and not the whole editor.
import { useSyncExternalStore } from 'react';

export type PlayheadClock = {
  get(): number;
  subscribe(listener: () => void): () => void;
  publish(timeMs: number): void;
};

export function createPlayheadClock(initialMs = 0): PlayheadClock {
  let current = initialMs;
  const listeners = new Set<() => void>();
  return {
    get: () => current,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    publish(timeMs) {
      if (timeMs === current) return;
      current = timeMs;
      for (const listener of [...listeners]) listener();
    },
  };
}

export function usePlayheadTime(clock: PlayheadClock): number {
  return useSyncExternalStore(clock.subscribe, clock.get, clock.get);
}
