// The snapshot the control window shows: the start-up reads, the ordering rule
// and the running clock.
import { useCallback, useEffect, useRef, useState } from 'react';
import { recordingClient } from '../shared/clients';
import { normalizeCommandError } from '../shared/commandError';
import type { RecordingPhase, RecordingSnapshot } from '../shared/types';
import { applySnapshot, NOTHING_SHOWN, tickDuration, type Shown } from './shownSnapshot';
import { monotonicNow } from './retakeSteps';

export const CLOCK_TICK_MS = 250;

export type ShownRecording = {
  shown: Shown;
  /** True until the first status read has ended. */
  loading: boolean;
  /** Failure of that read, normalised. */
  startupError: string | null;
  /** Applies a snapshot from any source, by the ordering rule. */
  apply: (snapshot: RecordingSnapshot | null) => void;
  /** Applies `snapshot` only while its session is the one shown. */
  applySameSession: (snapshot: RecordingSnapshot) => void;
  /** Applies a control command's reply only while the bar still shows what was clicked. */
  applyReply: (clicked: { sessionId: string; phase: RecordingPhase }, reply: RecordingSnapshot | null) => void;
  /** What is shown right now, for checks made after an await. */
  current: () => RecordingSnapshot | null;
};

/**
 * Subscribes to state changes, then reads the status once; the read's answer is
 * dropped when an event came in meanwhile, since that event is newer. Calls
 * `onStarted` after the read, whatever its outcome.
 */
export function useShownRecording(onStarted: () => void): ShownRecording {
  const shownRef = useRef<Shown>(NOTHING_SHOWN);
  const [shown, setShown] = useState<Shown>(NOTHING_SHOWN);
  const [loading, setLoading] = useState(true);
  const [startupError, setStartupError] = useState<string | null>(null);
  const started = useRef(onStarted);
  started.current = onStarted;

  const commit = useCallback((next: Shown) => {
    shownRef.current = next;
    setShown(next);
  }, []);

  const apply = useCallback(
    (snapshot: RecordingSnapshot | null) => {
      const next = applySnapshot(shownRef.current, snapshot, monotonicNow());
      if (next) commit(next);
    },
    [commit],
  );

  const applySameSession = useCallback(
    (snapshot: RecordingSnapshot) => {
      if (shownRef.current.snapshot?.sessionId === snapshot.sessionId) apply(snapshot);
    },
    [apply],
  );

  const applyReply = useCallback(
    (clicked: { sessionId: string; phase: RecordingPhase }, reply: RecordingSnapshot | null) => {
      const now = shownRef.current.snapshot;
      if (!now || now.sessionId !== clicked.sessionId || now.phase !== clicked.phase) return;
      if (reply?.sessionId !== clicked.sessionId) return;
      apply(reply);
    },
    [apply],
  );

  const current = useCallback(() => shownRef.current.snapshot, []);

  useEffect(() => {
    let disposed = false;
    let stop: (() => void) | null = null;
    let events = 0;
    void (async () => {
      try {
        const unlisten = await recordingClient.onRecordingState((snapshot) => {
          events += 1;
          if (!disposed) apply(snapshot);
        });
        if (disposed) unlisten();
        else stop = unlisten;
      } catch {
        // Without events the bar still follows the replies to its own commands.
      }
      if (disposed) return;
      const before = events;
      try {
        const snapshot = await recordingClient.recordingStatus();
        if (!disposed && events === before) apply(snapshot);
      } catch (error) {
        if (!disposed) setStartupError(normalizeCommandError(error).message);
      }
      if (disposed) return;
      setLoading(false);
      started.current();
    })();
    return () => {
      disposed = true;
      stop?.();
    };
  }, [apply]);

  const recording = shown.snapshot?.phase === 'recording';
  useEffect(() => {
    if (!recording) return;
    const timer = setInterval(() => {
      const next = tickDuration(shownRef.current, monotonicNow());
      if (next !== shownRef.current) commit(next);
    }, CLOCK_TICK_MS);
    return () => clearInterval(timer);
  }, [recording, commit]);

  return { shown, loading, startupError, apply, applySameSession, applyReply, current };
}
