import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { CaptureClient, CapturedImageResult } from '../captureClient';
import { createSelectionState } from '../selection/selectionReducer';
import { regionSelection } from '../selection/selectionRecords';
import type { CaptureSelectionState } from '../selection/selectionState';
import { display } from '../testing/context';
import type { Rect } from '../types';
import { useAdjustmentRecapture } from './useAdjustmentRecapture';

const A = { x: 10, y: 10, width: 100, height: 100 };
const B = { x: 20, y: 10, width: 100, height: 100 };
const C = { x: 30, y: 10, width: 100, height: 100 };

const adjusting = (rect: Rect): CaptureSelectionState => ({
  ...createSelectionState(display, [], [], regionSelection('main', rect)),
  status: 'adjusting',
});
const result = (sessionId: string, rect: Rect): CapturedImageResult => ({
  sessionId,
  sourcePath: `/${sessionId}.png`,
  widthPixels: 200,
  heightPixels: 200,
  scaleFactor: 2,
  target: regionSelection('main', rect),
});

function setup() {
  const answers: { resolve: (value: CapturedImageResult) => void; reject: (error: unknown) => void }[] = [];
  const client = {
    captureTarget: vi.fn(() => new Promise<CapturedImageResult>((resolve, reject) => answers.push({ resolve, reject }))),
    captureFrozenTarget: vi.fn(),
    cancelSession: vi.fn(async () => null),
    cancelCapture: vi.fn(async () => null),
  } as unknown as CaptureClient;
  const replaceResult = vi.fn();
  const dispatch = vi.fn();
  const shown = result('first', A);
  const hook = renderHook(
    ({ state }: { state: CaptureSelectionState }) =>
      useAdjustmentRecapture({ client, captureSessionId: 's', frozen: false, state, result: shown, replaceResult, dispatch }),
    { initialProps: { state: adjusting(A) } },
  );
  return { client, answers, replaceResult, dispatch, hook };
}

describe('background re-capture while adjusting', () => {
  it('captures a changed region and swaps it in only after the image has loaded', async () => {
    const { client, answers, replaceResult, hook } = setup();
    expect(client.captureTarget).not.toHaveBeenCalled();
    hook.rerender({ state: adjusting(B) });
    expect(client.captureTarget).toHaveBeenCalledWith(regionSelection('main', B), expect.any(String));
    expect(hook.result.current.updatePending).toBe(true);
    await act(async () => answers[0]?.resolve(result('second', B)));
    expect(hook.result.current.preload?.sessionId).toBe('second');
    expect(replaceResult).not.toHaveBeenCalled();
    act(() => hook.result.current.onPreloaded());
    expect(replaceResult).toHaveBeenCalledWith(result('second', B));
    expect(hook.result.current.updatePending).toBe(false);
  });

  it('discards a superseded answer and cancels its request while in flight', async () => {
    const { client, answers, replaceResult, hook } = setup();
    hook.rerender({ state: adjusting(B) });
    const first = (client.captureTarget as ReturnType<typeof vi.fn>).mock.calls[0]?.[1];
    hook.rerender({ state: adjusting(C) });
    expect(client.cancelCapture).toHaveBeenCalledWith(first);
    await act(async () => answers[0]?.resolve(result('late', B)));
    expect(client.cancelSession).toHaveBeenCalledWith('late');
    await act(async () => answers[1]?.resolve(result('latest', C)));
    act(() => hook.result.current.onPreloaded());
    expect(replaceResult).toHaveBeenCalledTimes(1);
    expect(replaceResult).toHaveBeenCalledWith(result('latest', C));
  });

  it('discards an answer whose image was still loading when a newer one arrived', async () => {
    const { client, answers, replaceResult, hook } = setup();
    hook.rerender({ state: adjusting(B) });
    await act(async () => answers[0]?.resolve(result('loading', B)));
    expect(hook.result.current.preload?.sessionId).toBe('loading');
    hook.rerender({ state: adjusting(C) });
    await act(async () => answers[1]?.resolve(result('newer', C)));
    expect(client.cancelSession).toHaveBeenCalledWith('loading');
    expect(hook.result.current.preload?.sessionId).toBe('newer');
    act(() => hook.result.current.onPreloaded());
    expect(replaceResult).toHaveBeenCalledExactlyOnceWith(result('newer', C));
  });

  it.each([
    ['a failed capture restores the previous region with its message', 'capture', 'Screen capture timed out.'],
    ['an image that fails to load restores it too', 'image', 'The adjusted preview could not be loaded. The previous selection was restored.'],
  ])('%s', async (_name, failing, message) => {
    const { client, answers, dispatch, hook } = setup();
    hook.rerender({ state: adjusting(B) });
    if (failing === 'capture') {
      await act(async () => answers[0]?.reject({ code: 'captureUnavailable', message, recoverable: true }));
    } else {
      await act(async () => answers[0]?.resolve(result('broken', B)));
      act(() => hook.result.current.onPreloadFailed());
      expect(client.cancelSession).toHaveBeenCalledWith('broken');
    }
    expect(dispatch).toHaveBeenCalledWith({ type: 'adjustmentFailed', rectPoints: A, error: message });
  });
});
