import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { CapturedImageResult } from '../captureClient';
import type { ScrollCaptureClient } from '../scrollCaptureClient';
import { regionSelection } from '../selection/selectionRecords';
import { useScrollingStart } from './useScrollingStart';

const REGION = regionSelection('main', { x: 10, y: 10, width: 300, height: 400 });
const captured: CapturedImageResult = {
  sessionId: 'shot-1',
  sourcePath: '/shot-1.png',
  widthPixels: 300,
  heightPixels: 400,
  scaleFactor: 1,
  target: REGION,
};

// The editor's readiness is a promise the test settles, so a trigger can land
// while it is still outstanding, as a quick click does.
function setup() {
  let ready!: () => void;
  const editorReady = new Promise<void>((resolve) => (ready = resolve));
  const client = {
    begin: vi.fn(async () => 'scroll-1'),
    cancel: vi.fn(async () => null),
    onCompleted: vi.fn(async () => () => {}),
    onCancelled: vi.fn(async () => () => {}),
  } as unknown as ScrollCaptureClient;
  const hook = renderHook(() =>
    useScrollingStart({
      client,
      displayId: 'main',
      whenEditorReady: () => editorReady,
      onFinished: vi.fn(),
      cancelCapture: vi.fn(),
      discard: vi.fn(),
    }),
  );
  // What the overlay does once the editor reports ready.
  const afterEditorReady = () => void editorReady.then(() => hook.result.current.continueAfterEditorReady(captured));
  return { client, hook, ready, afterEditorReady };
}

describe('starting a scrolling capture', () => {
  it.each([
    [
      'the editor button pressed before the editor is ready',
      (s: ReturnType<typeof setup>) => {
        s.afterEditorReady();
        void s.hook.result.current.begin(REGION, 'shot-1');
      },
    ],
    [
      'two triggers in one event',
      (s: ReturnType<typeof setup>) => {
        void s.hook.result.current.begin(REGION, 'shot-1');
        void s.hook.result.current.begin(REGION, 'shot-1');
      },
    ],
    [
      'the bar start followed by the editor button',
      (s: ReturnType<typeof setup>) => {
        s.hook.result.current.prepare(REGION);
        s.afterEditorReady();
        void s.hook.result.current.begin(REGION, 'shot-1');
      },
    ],
  ])('calls the command once for %s, with no error shown', async (_, trigger) => {
    const s = setup();
    act(() => trigger(s));
    await act(async () => s.ready());
    expect(s.client.begin).toHaveBeenCalledTimes(1);
    expect(s.client.begin).toHaveBeenCalledWith(REGION, 'main', 'shot-1');
    expect(s.hook.result.current.scrolling).toBe(true);
    expect(s.hook.result.current.error).toBeNull();

    // A running capture refuses another start quietly as well.
    await act(async () => s.hook.result.current.begin(REGION, 'shot-1'));
    expect(s.client.begin).toHaveBeenCalledTimes(1);
    expect(s.hook.result.current.error).toBeNull();
  });

  it('allows a new start after a failed one', async () => {
    const s = setup();
    vi.mocked(s.client.begin).mockRejectedValueOnce(new Error('The helper failed.'));
    s.ready();
    await act(async () => s.hook.result.current.begin(REGION, 'shot-1'));
    expect(s.hook.result.current.error).toBe('The helper failed.');
    await act(async () => s.hook.result.current.begin(REGION, 'shot-1'));
    expect(s.client.begin).toHaveBeenCalledTimes(2);
    expect(s.hook.result.current.scrolling).toBe(true);
    expect(s.hook.result.current.error).toBeNull();
  });
});
