import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { CaptureClient } from '../captureClient';
import { display } from '../testing/context';
import { useLivePreview } from './useLivePreview';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function setup(captureTarget: () => Promise<unknown>) {
  const client = {
    captureTarget: vi.fn(captureTarget),
    cancelSession: vi.fn(async () => null),
    cancelCapture: vi.fn(async () => null),
  } as unknown as CaptureClient;
  const hook = renderHook(() => useLivePreview(client, display, true, () => true));
  return { client, hook };
}

it('retries a failed display capture 100, 200, 400, 800 and 800 ms apart, six attempts in all', async () => {
  const at: number[] = [];
  const start = Date.now();
  const { hook } = setup(() => {
    at.push(Date.now());
    return Promise.reject({ code: 'captureUnavailable', message: 'no', recoverable: true });
  });
  await act(async () => void hook.result.current.requestLivePreview());
  await act(() => vi.advanceTimersByTimeAsync(5_000));
  expect(at.map((t) => t - start)).toEqual([0, 100, 300, 700, 1500, 2300]);
  expect(hook.result.current.loadState).toBe('unavailable');
});

it('captures once, discards the session once the image is in memory, and cancels a request in flight on unmount', async () => {
  const answer = { sessionId: 'loupe', sourcePath: '/l.png', widthPixels: 2880, heightPixels: 1800, scaleFactor: 2 };
  const { client, hook } = setup(async () => answer);
  await act(async () => void hook.result.current.requestLivePreview());
  await act(async () => void hook.result.current.requestLivePreview());
  expect(client.captureTarget).toHaveBeenCalledTimes(1);
  expect(hook.result.current.preview).toEqual(answer);
  act(() => hook.result.current.imageSettled());
  expect(client.cancelSession).toHaveBeenCalledWith('loupe');

  const held = setup(() => new Promise(() => {}));
  await act(async () => void held.hook.result.current.requestLivePreview());
  const operationId = (held.client.captureTarget as ReturnType<typeof vi.fn>).mock.calls[0]?.[1];
  held.hook.unmount();
  expect(held.client.cancelCapture).toHaveBeenCalledWith(operationId);
});
