// The awaited steps of a creator action, each bounded by an abort signal and a
// deadline, and bringing the recording to a pause before a retake changes it.
import type { RecordingSnapshot } from '../shared/types';

export type RetakeReason = 'retakeCancelled' | 'retakeTimedOut' | 'retakeSessionChanged' | 'retakeUnavailable';

/** Why a creator action stopped; only `retakeCancelled` is not a failure the person sees. */
export class RetakeError extends Error {
  readonly reason: RetakeReason;
  constructor(reason: RetakeReason) {
    super(reason);
    this.reason = reason;
  }
}

export const STEP_DEADLINE_MS = 8000;
export const PAUSE_POLL_MS = 80;

export const monotonicNow = (): number => performance.now();

/** `work` settled, or failed with `retakeCancelled` on abort and `retakeTimedOut` at `deadlineAt`. */
export function bounded<T>(work: Promise<T>, signal: AbortSignal, deadlineAt: number): Promise<T> {
  if (signal.aborted) return Promise.reject(new RetakeError('retakeCancelled'));
  return new Promise<T>((resolve, reject) => {
    const finish = () => {
      clearTimeout(timer);
      signal.removeEventListener('abort', onAbort);
    };
    const onAbort = () => {
      finish();
      reject(new RetakeError('retakeCancelled'));
    };
    const timer = setTimeout(() => {
      finish();
      reject(new RetakeError('retakeTimedOut'));
    }, Math.max(0, deadlineAt - monotonicNow()));
    signal.addEventListener('abort', onAbort);
    work.then(
      (value) => {
        finish();
        resolve(value);
      },
      (error: unknown) => {
        finish();
        reject(error);
      },
    );
  });
}

/** One awaited call with its own deadline, counted from now. */
export function step<T>(work: () => Promise<T>, signal: AbortSignal): Promise<T> {
  return bounded(work(), signal, monotonicNow() + STEP_DEADLINE_MS);
}

function pauseFor(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    const onAbort = () => {
      clearTimeout(timer);
      reject(new RetakeError('retakeCancelled'));
    };
    const timer = setTimeout(() => {
      signal.removeEventListener('abort', onAbort);
      resolve();
    }, ms);
    signal.addEventListener('abort', onAbort, { once: true });
  });
}

export type PauseClient = {
  recordingStatus(): Promise<RecordingSnapshot | null>;
  pauseRecording(sessionId: string): Promise<RecordingSnapshot>;
};

/**
 * Waits for `sessionId` to be paused, sending at most one pause, within one
 * deadline from the start. Every snapshot read on the way goes to `apply`.
 */
export async function bringToPaused(
  client: PauseClient,
  sessionId: string,
  signal: AbortSignal,
  apply: (snapshot: RecordingSnapshot) => void,
): Promise<void> {
  const deadlineAt = monotonicNow() + STEP_DEADLINE_MS;
  const check = (snapshot: RecordingSnapshot | null): RecordingSnapshot => {
    if (!snapshot || snapshot.sessionId !== sessionId) throw new RetakeError('retakeSessionChanged');
    apply(snapshot);
    return snapshot;
  };
  let pauseSent = false;
  for (;;) {
    if (signal.aborted) throw new RetakeError('retakeCancelled');
    if (monotonicNow() >= deadlineAt) throw new RetakeError('retakeTimedOut');
    const status = check(await bounded(client.recordingStatus(), signal, deadlineAt));
    if (status.phase === 'paused') return;
    if (status.phase === 'recording' && !pauseSent) {
      pauseSent = true;
      const reply = check(await bounded(client.pauseRecording(sessionId), signal, deadlineAt));
      if (reply.phase === 'paused') return;
    } else if (status.phase !== 'pausing') {
      throw new RetakeError('retakeUnavailable');
    }
    await pauseFor(PAUSE_POLL_MS, signal);
  }
}
