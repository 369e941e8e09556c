// Which phases allow what, and how each one reads on the bar.
import type { MessageKey } from '../i18n';
import type { RecordingPhase, RecordingSnapshot } from '../shared/types';

export const PHASE_TEXT: Readonly<Record<RecordingPhase, MessageKey>> = {
  idle: 'recording.phase.cancelled',
  starting: 'recording.phase.starting',
  recording: 'recording.phase.recording',
  pausing: 'recording.phase.pausing',
  paused: 'recording.phase.paused',
  resuming: 'recording.phase.resuming',
  stopping: 'recording.phase.stopping',
  cancelling: 'recording.phase.cancelling',
  completed: 'recording.phase.completed',
  failed: 'recording.phase.failed',
};

const TRANSITIONAL: ReadonlySet<RecordingPhase> = new Set(['starting', 'pausing', 'resuming', 'stopping', 'cancelling']);
const NOT_CANCELLABLE: ReadonlySet<RecordingPhase> = new Set(['idle', 'completed', 'failed', 'stopping', 'cancelling']);
const NOT_HIDEABLE: ReadonlySet<RecordingPhase> = new Set(['idle', 'completed', 'failed']);

/** Phases in which a running creator action can no longer finish. */
export const CREATOR_ABORT_PHASES: ReadonlySet<RecordingPhase> = new Set([
  'failed',
  'completed',
  'cancelling',
  'idle',
  'stopping',
]);

/** Nothing to control yet, or the recorder is between two states. */
export function isBusyPhase(snapshot: RecordingSnapshot | null): boolean {
  return snapshot === null || TRANSITIONAL.has(snapshot.phase);
}

export function isEnded(snapshot: RecordingSnapshot | null): boolean {
  return snapshot?.phase === 'idle' || snapshot?.phase === 'failed';
}

export function isCancellable(snapshot: RecordingSnapshot | null): boolean {
  return snapshot !== null && !NOT_CANCELLABLE.has(snapshot.phase);
}

export function isHideable(snapshot: RecordingSnapshot | null): boolean {
  return snapshot !== null && !NOT_HIDEABLE.has(snapshot.phase);
}

/** Recording or paused: the only phases a control or creator action may act from. */
export function isControllable(snapshot: RecordingSnapshot | null): boolean {
  return snapshot?.phase === 'recording' || snapshot?.phase === 'paused';
}

export type Activity = 'recording' | 'paused' | 'ready';

export function activityOf(snapshot: RecordingSnapshot | null): Activity {
  if (snapshot?.phase === 'recording') return 'recording';
  if (snapshot?.phase === 'paused') return 'paused';
  return 'ready';
}
