// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultRecordingSettings } from '../../shared/defaults';
import type { RecordingSnapshot } from '../../shared/types';
import type { DisplayInfo } from '../types';
import { useRecordingStart, type RecordingStartClient } from './useRecordingStart';

const target = { kind: 'region' as const, displayId: 'd1', rectPoints: { x: 0, y: 0, width: 100, height: 100 } };
const display: DisplayInfo = { id: 'd1', framePoints: { x: 1920, y: 0, width: 1280, height: 720 }, scaleFactor: 1, pixelSize: { width: 1280, height: 720 } };
const snapshot = (phase: RecordingSnapshot['phase'], patch: Partial<RecordingSnapshot> = {}): RecordingSnapshot => ({
  sessionId: 'r1',
  phase,
  activeDurationMs: 0,
  ...patch,
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function setup(start: () => Promise<RecordingSnapshot> = async () => snapshot('recording'), shown: DisplayInfo = display) {
  let emit: (snapshot: RecordingSnapshot) => void = () => {};
  const client = {
    startRecording: vi.fn(start),
    cancelRecording: vi.fn(async () => null),
    onRecordingState: vi.fn(async (handler: (snapshot: RecordingSnapshot) => void) => {
      emit = handler;
      return () => {};
    }),
    closeCaptureOverlays: vi.fn(async () => null),
  } satisfies RecordingStartClient;
  const cancelCapture = vi.fn();
  const releasePreviews = vi.fn(async () => {});
  const hook = renderHook(() => useRecordingStart({ client, listening: true, releasePreviews, cancelCapture, display: shown }));
  return { client, cancelCapture, releasePreviews, hook, emit: (s: RecordingSnapshot) => act(() => emit(s)) };
}

const flush = () => act(async () => {});

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('useRecordingStart', () => {
  it('starts at once without a countdown, after the previews are released, and closes the overlays once', async () => {
    const { client, releasePreviews, hook, emit } = setup();
    await flush();
    act(() => {
      hook.result.current.configure(target, { ...defaultRecordingSettings, countdownSeconds: 0 });
    });
    await flush();
    expect(releasePreviews).toHaveBeenCalledOnce();
    expect(client.startRecording).toHaveBeenCalledWith(target, { ...defaultRecordingSettings, countdownSeconds: 0 });
    expect(hook.result.current.recording.phase).toBe('recording');
    emit(snapshot('recording', { activeDurationMs: 500 }));
    expect(client.closeCaptureOverlays).toHaveBeenCalledOnce();
    expect(client.startRecording).toHaveBeenCalledOnce();
  });

  it('counts down a second at a time before the start', async () => {
    const { client, hook } = setup();
    act(() => {
      hook.result.current.configure(target, defaultRecordingSettings);
    });
    const seen = [hook.result.current.recording.countdownRemaining];
    for (let i = 0; i < 2; i += 1) {
      await act(async () => vi.advanceTimersByTime(1000));
      seen.push(hook.result.current.recording.countdownRemaining);
    }
    expect(seen).toEqual([3, 2, 1]);
    expect(client.startRecording).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1000));
    expect(client.startRecording).toHaveBeenCalledOnce();
  });

  it('cancels the capture during the countdown and never starts', async () => {
    const { client, cancelCapture, hook } = setup();
    act(() => {
      hook.result.current.configure(target, defaultRecordingSettings);
    });
    await act(async () => vi.advanceTimersByTime(1000));
    act(() => {
      expect(hook.result.current.cancel()).toBe(true);
    });
    await act(async () => vi.advanceTimersByTime(5000));
    expect(client.startRecording).not.toHaveBeenCalled();
    expect(cancelCapture).toHaveBeenCalledOnce();
    expect(hook.result.current.recording.phase).toBe('idle');
  });

  it('while starting, cancels the session the first snapshot names, once', async () => {
    const answer = deferred<RecordingSnapshot>();
    const { client, cancelCapture, hook, emit } = setup(() => answer.promise);
    await flush();
    act(() => {
      hook.result.current.configure(target, { ...defaultRecordingSettings, countdownSeconds: 0 });
    });
    await flush();
    act(() => {
      hook.result.current.cancel();
    });
    expect(client.cancelRecording).not.toHaveBeenCalled();
    emit(snapshot('starting', { sessionId: 'r7' }));
    emit(snapshot('recording', { sessionId: 'r7' }));
    await act(async () => answer.resolve(snapshot('recording', { sessionId: 'r7' })));
    expect(client.cancelRecording).toHaveBeenCalledTimes(1);
    expect(client.cancelRecording).toHaveBeenCalledWith('r7');
    expect(cancelCapture).toHaveBeenCalledOnce();
    expect(client.closeCaptureOverlays).not.toHaveBeenCalled();
  });

  it.each([
    ['a start failure', () => Promise.reject({ code: 'recordingBusy', message: 'x', recoverable: true }), null, 'Another recording is already in progress.'],
    ['previews that do not stop', async () => snapshot('recording'), 'busy', 'Preview devices are still stopping. Try starting the recording again.'],
  ])('shows %s and allows a new start', async (_name, start, release, message) => {
    const { client, releasePreviews, hook } = setup(start);
    if (release) releasePreviews.mockRejectedValueOnce({ code: 'recordingPreviewBusy', message: 'x', recoverable: true });
    act(() => {
      hook.result.current.configure(target, { ...defaultRecordingSettings, countdownSeconds: 0 });
    });
    await flush();
    expect(hook.result.current.recordingError).toBe(message);
    expect(hook.result.current.recording.phase).toBe('idle');
    if (release) expect(client.startRecording).not.toHaveBeenCalled();
    act(() => {
      expect(hook.result.current.configure(target, { ...defaultRecordingSettings, countdownSeconds: 0 })).toBe(true);
    });
    expect(hook.result.current.recordingError).toBeNull();
  });

  // A refusal for the wrong shared screen names the page's display as the
  // share dialog knows it: by its output name, or by its size alone where
  // the name is Xwayland's own.
  it.each<[string, string, DisplayInfo, string]>([
    ['outputFailed', 'any display', display, 'Recording storage is unavailable. Check free space and retry.'],
    [
      'wrongScreenShared',
      'a named output',
      { ...display, id: 'HEADLESS-2' },
      'The desktop shared a screen without the selected area. Start again and choose the HEADLESS-2 (1280×720) screen when the desktop asks which screen to share.',
    ],
    [
      'wrongScreenShared',
      'an Xwayland name',
      { ...display, id: 'XWAYLAND1' },
      'The desktop shared a screen without the selected area. Start again and choose the 1280×720 screen when the desktop asks which screen to share.',
    ],
  ])('words a failed snapshot of %s on %s with the start message', async (code, _on, shown, message) => {
    const { hook, emit } = setup(async () => snapshot('starting'), shown);
    await flush();
    act(() => {
      hook.result.current.configure(target, { ...defaultRecordingSettings, countdownSeconds: 0 });
    });
    await flush();
    emit(snapshot('failed', { error: { code, message: 'x', recoverable: true } }));
    expect(hook.result.current.recording.phase).toBe('failed');
    expect(hook.result.current.recordingError).toBe(message);
  });
});
