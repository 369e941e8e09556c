import { describe, expect, it } from 'vitest';
import { defaultRecordingSettings } from '../../shared/defaults';
import type { RecordingSnapshot } from '../../shared/types';
import {
  configured,
  countdownTick,
  initialOverlayRecordingState,
  mergeSnapshot,
  type OverlayRecordingPhase,
  type OverlayRecordingState,
} from './overlayRecordingState';

const target = { kind: 'region' as const, displayId: 'd1', rectPoints: { x: 0, y: 0, width: 10, height: 10 } };
const state = (phase: OverlayRecordingPhase, patch: Partial<OverlayRecordingState> = {}): OverlayRecordingState => ({
  ...initialOverlayRecordingState,
  phase,
  ...patch,
});
const snapshot = (phase: RecordingSnapshot['phase'], patch: Partial<RecordingSnapshot> = {}): RecordingSnapshot => ({
  sessionId: 'r1',
  phase,
  activeDurationMs: 0,
  ...patch,
});

describe('mergeSnapshot', () => {
  it.each<[string, OverlayRecordingPhase, RecordingSnapshot['phase'], OverlayRecordingPhase]>([
    ['starting to recording', 'starting', 'recording', 'recording'],
    ['starting to failed', 'starting', 'failed', 'failed'],
    ['recording stays recording', 'recording', 'recording', 'recording'],
    ['recording back to starting is refused', 'recording', 'starting', 'recording'],
    ['nothing is taken while idle', 'idle', 'recording', 'idle'],
    ['nothing is taken during the countdown', 'countdown', 'recording', 'countdown'],
  ])('%s', (_name, from, incoming, expected) => {
    expect(mergeSnapshot(state(from), snapshot(incoming)).phase).toBe(expected);
  });

  it('ignores another session once one is known', () => {
    const current = state('starting', { sessionId: 'r1' });
    expect(mergeSnapshot(current, snapshot('recording', { sessionId: 'r2' }))).toBe(current);
  });

  it('keeps the longer duration, the known result and the error of a failure', () => {
    const error = { code: 'outputFailed', message: 'x', recoverable: true };
    const result = { sessionId: 'r1' };
    const recording = mergeSnapshot(state('recording', { sessionId: 'r1', activeDurationMs: 900, result }), snapshot('recording', { activeDurationMs: 500 }));
    expect(recording).toMatchObject({ activeDurationMs: 900, result, error: null });
    const failed = mergeSnapshot(state('recording', { sessionId: 'r1', error }), snapshot('failed'));
    expect(failed.error).toEqual(error);
  });
});

describe('countdown', () => {
  it('counts down from the configured seconds to starting, and starts at once without one', () => {
    let current = configured(target, { ...defaultRecordingSettings, countdownSeconds: 3 });
    const seen = [current.countdownRemaining];
    while (current.phase === 'countdown') {
      current = countdownTick(current);
      seen.push(current.countdownRemaining);
    }
    expect(seen).toEqual([3, 2, 1, 0]);
    expect(current).toMatchObject({ phase: 'starting', target });
    expect(configured(target, { ...defaultRecordingSettings, countdownSeconds: 0 }).phase).toBe('starting');
    expect(countdownTick(current)).toBe(current);
  });
});
