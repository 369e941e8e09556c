// The page's own view of the recording it starts: the phases it may enter and
// how the native snapshots are taken into it.
import type { RecordingSettings } from '../../shared/defaults';
import type { CaptureRequest, RecordingErrorPayload, RecordingPhase, RecordingSnapshot } from '../../shared/types';

// The native phases plus the page's own countdown before the start command.
export type OverlayRecordingPhase = RecordingPhase | 'countdown';

export type OverlayRecordingState = {
  phase: OverlayRecordingPhase;
  sessionId: string | null;
  target: CaptureRequest | null;
  settings: RecordingSettings | null;
  countdownRemaining: number;
  activeDurationMs: number;
  result: RecordingSnapshot['result'] | null;
  error: RecordingErrorPayload | null;
};

export const initialOverlayRecordingState: OverlayRecordingState = Object.freeze({
  phase: 'idle',
  sessionId: null,
  target: null,
  settings: null,
  countdownRemaining: 0,
  activeDurationMs: 0,
  result: null,
  error: null,
});

const ACCEPTED: Partial<Record<OverlayRecordingPhase, readonly RecordingPhase[]>> = {
  starting: ['starting', 'recording', 'failed'],
  recording: ['recording', 'failed'],
};

export function mergeSnapshot(state: OverlayRecordingState, snapshot: RecordingSnapshot): OverlayRecordingState {
  if (state.sessionId !== null && snapshot.sessionId !== state.sessionId) return state;
  if (!ACCEPTED[state.phase]?.includes(snapshot.phase)) return state;
  return {
    ...state,
    sessionId: snapshot.sessionId,
    phase: snapshot.phase,
    activeDurationMs: Math.max(state.activeDurationMs, snapshot.activeDurationMs ?? 0),
    result: snapshot.result ?? state.result,
    error: snapshot.error ?? (snapshot.phase === 'failed' ? state.error : null),
  };
}

export function canConfigure(phase: OverlayRecordingPhase): boolean {
  return phase === 'idle' || phase === 'failed';
}

export function configured(target: CaptureRequest, settings: RecordingSettings): OverlayRecordingState {
  return {
    ...initialOverlayRecordingState,
    phase: settings.countdownSeconds > 0 ? 'countdown' : 'starting',
    countdownRemaining: Math.max(0, settings.countdownSeconds),
    target,
    settings,
  };
}

export function countdownTick(state: OverlayRecordingState): OverlayRecordingState {
  if (state.phase !== 'countdown') return state;
  const remaining = Math.max(0, state.countdownRemaining - 1);
  return { ...state, countdownRemaining: remaining, phase: remaining === 0 ? 'starting' : 'countdown' };
}

/** The selection's previews show while the recording is set up and during its countdown. */
export function showsPreviews(phase: OverlayRecordingPhase): boolean {
  return canConfigure(phase) || phase === 'countdown';
}
