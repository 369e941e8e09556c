// The snapshot on the bar and the time it shows, as pure steps over one value,
// so the ordering rule and the clock can be checked without rendering.
import type { RecordingSnapshot } from '../shared/types';

export type Shown = {
  snapshot: RecordingSnapshot | null;
  /** What the clock shows, in milliseconds of active recording. */
  durationMs: number;
  /** Monotonic time at which `snapshot` arrived; the timer counts from here. */
  arrivedAt: number;
};

export const NOTHING_SHOWN: Shown = { snapshot: null, durationMs: 0, arrivedAt: 0 };

export const revisionOf = (snapshot: RecordingSnapshot): number => snapshot.revision ?? 0;

/** Whether `next` may replace what is shown: always for another session, else not when older. */
export function isInOrder(shown: RecordingSnapshot | null, next: RecordingSnapshot): boolean {
  if (shown === null || shown.sessionId !== next.sessionId) return true;
  return revisionOf(next) >= revisionOf(shown);
}

const newestMarkerMs = (snapshot: RecordingSnapshot): number =>
  (snapshot.markers ?? []).reduce((newest, marker) => Math.max(newest, marker.timestampMs), 0);

/** `current` with `next` applied at `now`, or null when the ordering rule drops `next`. */
export function applySnapshot(current: Shown, next: RecordingSnapshot | null, now: number): Shown | null {
  if (next === null) return { snapshot: null, durationMs: 0, arrivedAt: now };
  if (!isInOrder(current.snapshot, next)) return null;
  const active = Math.max(0, next.activeDurationMs);
  const sameSession = current.snapshot?.sessionId === next.sessionId;
  // A recording's clock never runs backwards; any other phase shows its stored time.
  // A marker is a reading of the recorder's own clock: the bar shows at least
  // its time, so "Accepted through 00:48" never sits beside a clock at 00:47.
  const durationMs =
    sameSession && next.phase === 'recording' ? Math.max(current.durationMs, active, newestMarkerMs(next)) : active;
  return { snapshot: next, durationMs, arrivedAt: now };
}

/** The clock raised to the time passed since the snapshot arrived, while recording. */
export function tickDuration(current: Shown, now: number): Shown {
  const snapshot = current.snapshot;
  if (snapshot?.phase !== 'recording') return current;
  const running = Math.round(Math.max(0, snapshot.activeDurationMs) + (now - current.arrivedAt));
  return running > current.durationMs ? { ...current, durationMs: running } : current;
}
