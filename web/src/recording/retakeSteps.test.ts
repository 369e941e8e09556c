import type { RecordingSnapshot } from '../shared/types';
import { bringToPaused, RetakeError, type RetakeReason } from './retakeSteps';

const A = 'a';
const at = (phase: RecordingSnapshot['phase'], sessionId = A): RecordingSnapshot => ({ sessionId, phase, activeDurationMs: 0 });

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

type Case = {
  name: string;
  statuses: (RecordingSnapshot | null)[];
  pauseReply?: RecordingSnapshot;
  abortAfterMs?: number;
  outcome: 'paused' | RetakeReason;
  reads: number;
  pauses: number;
};

const cases: Case[] = [
  { name: 'already paused', statuses: [at('paused')], outcome: 'paused', reads: 1, pauses: 0 },
  { name: 'paused by the reply to its pause', statuses: [at('recording')], pauseReply: at('paused'), outcome: 'paused', reads: 1, pauses: 1 },
  { name: 'back to recording after its pause', statuses: [at('recording'), at('recording')], pauseReply: at('pausing'), outcome: 'retakeUnavailable', reads: 2, pauses: 1 },
  { name: 'no recording any more', statuses: [null], outcome: 'retakeSessionChanged', reads: 1, pauses: 0 },
  { name: 'a pause reply of another session', statuses: [at('recording')], pauseReply: at('paused', 'b'), outcome: 'retakeSessionChanged', reads: 1, pauses: 1 },
  { name: 'aborted while waiting', statuses: [at('pausing')], abortAfterMs: 40, outcome: 'retakeCancelled', reads: 1, pauses: 0 },
  { name: 'pausing past the deadline', statuses: [at('pausing')], outcome: 'retakeTimedOut', reads: 100, pauses: 0 },
];

describe('bringToPaused', () => {
  it.each(cases)('$name', async ({ statuses, pauseReply, abortAfterMs, outcome, reads, pauses }) => {
    let read = 0;
    const client = {
      recordingStatus: vi.fn(async () => statuses[Math.min(read++, statuses.length - 1)] ?? null),
      pauseRecording: vi.fn(async () => pauseReply ?? at('pausing')),
    };
    const controller = new AbortController();
    if (abortAfterMs !== undefined) setTimeout(() => controller.abort(), abortAfterMs);
    const applied: RecordingSnapshot[] = [];
    const result = bringToPaused(client, A, controller.signal, (s) => applied.push(s)).then(
      () => 'paused',
      (error: unknown) => (error instanceof RetakeError ? error.reason : String(error)),
    );
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await result).toBe(outcome);
    expect([client.recordingStatus.mock.calls.length, client.pauseRecording.mock.calls.length]).toEqual([reads, pauses]);
    expect(applied.every((s) => s.sessionId === A)).toBe(true);
  });
});
