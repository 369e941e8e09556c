import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installMockBridge, type MockBridge } from '../shared/bridge.mock';
import { CaptureOverlayApp } from './CaptureOverlayApp';
import { context, display } from './testing/context';

const capabilities = { platform: 'linux', screenshot: true, recording: true, windowRecording: true };

let bridge: MockBridge;
let pendingRefresh: (() => void)[] = [];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'performance', 'requestAnimationFrame'] });
  pendingRefresh = [];
  bridge = installMockBridge({
    label: 'capture-x-main',
    handlers: {
      active_capture_context: () => ({ ...context, displays: [display] }),
      get_app_settings: () => ({ theme: 'dark', language: 'en' }),
      desktop_capabilities: () => capabilities,
      capture_overlay_ready: () => null,
      activate_capture_display: () => null,
      refresh_capture_context: () =>
        new Promise((resolve) => pendingRefresh.push(() => resolve({ ...context, displays: [display] }))),
    },
  });
});

afterEach(() => {
  bridge.uninstall();
  vi.useRealTimers();
});

const count = (cmd: string) => bridge.calls.filter((call) => call.cmd === cmd).length;

describe('CaptureOverlayApp', () => {
  it('loads, reports ready at once in live mode and polls the context every 500 ms, sharing a refresh in flight', async () => {
    render(<CaptureOverlayApp displayId="main" captureSessionId="s1" />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByRole('region', { name: 'Screen selection surface' })).toBeTruthy();
    expect(count('capture_overlay_ready')).toBe(1);
    // The first poll falls within 350 ms of the loaded context.
    expect(count('refresh_capture_context')).toBe(0);
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(count('refresh_capture_context')).toBe(1);
    // Still in flight: the next poll shares it.
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(count('refresh_capture_context')).toBe(1);
    await act(async () => pendingRefresh.shift()?.());
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(count('refresh_capture_context')).toBe(2);
  });

  it('shows a load failure with its message and still reports ready', async () => {
    bridge.handle('desktop_capabilities', () => {
      throw { code: 'internal', message: 'Capture state is temporarily unavailable.', recoverable: true };
    });
    render(<CaptureOverlayApp displayId="main" captureSessionId="s1" />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByRole('alert').textContent).toContain('Capture state is temporarily unavailable.');
    expect(count('capture_overlay_ready')).toBe(1);
  });

  // A Wayland recording start takes every overlay off the screen and a failed
  // one shows them again, each under wherever the pointer rests: the overlay
  // of another display must not take the active display (and with it the
  // selection) from the recorded one until the person moves the pointer.
  it('shown again under a resting pointer, the page takes the active display only once the pointer moves', async () => {
    render(<CaptureOverlayApp displayId="main" captureSessionId="s1" />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    const surface = screen.getByRole('region', { name: 'Screen selection surface' });
    const activations = () => count('activate_capture_display');
    const setVisibility = (state: DocumentVisibilityState) => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
      document.dispatchEvent(new Event('visibilitychange'));
    };
    try {
      fireEvent.pointerEnter(surface, { pointerId: 1, clientX: 100, clientY: 100 });
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(activations()).toBe(1);
      // The person goes to the other display, whose page becomes the active one.
      fireEvent.pointerLeave(surface, { pointerId: 1, clientX: -1, clientY: 100 });

      setVisibility('hidden');
      setVisibility('visible');
      // The surface comes back under the pointer: its enter and a move at the same point.
      fireEvent.pointerEnter(surface, { pointerId: 1, clientX: 300, clientY: 300 });
      fireEvent.pointerMove(surface, { pointerId: 1, clientX: 300, clientY: 300 });
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(activations()).toBe(1);
      fireEvent.pointerMove(surface, { pointerId: 1, clientX: 304, clientY: 300 });
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(activations()).toBe(2);
      // Once moved, the page is as before: the pointer entering again activates.
      fireEvent.pointerEnter(surface, { pointerId: 1, clientX: 304, clientY: 300 });
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(activations()).toBe(3);
    } finally {
      delete (document as { visibilityState?: unknown }).visibilityState;
    }
  });
});
