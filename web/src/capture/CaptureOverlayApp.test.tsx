import { act, render, screen } from '@testing-library/react';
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
});
