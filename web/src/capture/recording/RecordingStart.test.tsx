import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installMockBridge, type MockBridge } from '../../shared/bridge.mock';
import { defaultRecordingSettings } from '../../shared/defaults';
import { CaptureOverlayApp } from '../CaptureOverlayApp';
import { context, display } from '../testing/context';

const capabilities = {
  platform: 'linux',
  screenshot: true,
  recording: true,
  windowRecording: true,
  microphone: true,
  systemAudio: true,
  camera: true,
  cursorCapture: true,
  clickFeedback: true,
};

let bridge: MockBridge;
let document: Record<string, unknown>;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'performance', 'requestAnimationFrame'] });
  localStorage.clear();
  document = {
    theme: 'dark',
    language: 'en',
    recording: { ...defaultRecordingSettings },
    recordingPresets: [{ id: 'p1', name: 'Talk', settings: { ...defaultRecordingSettings, frameRate: 15 } }],
    activeRecordingPresetId: 'p1',
  };
  bridge = installMockBridge({
    label: 'capture-x-main',
    handlers: {
      active_capture_context: () => ({ ...context, displays: [display] }),
      get_app_settings: () => document,
      save_app_settings: (args) => {
        document = (args as { settings: Record<string, unknown> }).settings;
        return document;
      },
      desktop_capabilities: () => capabilities,
      capture_overlay_ready: () => null,
      activate_capture_display: () => null,
      refresh_capture_context: () => ({ ...context, displays: [display] }),
      recording_input_devices: () => ({ microphones: [], cameras: [] }),
      start_recording: () => ({ sessionId: 'r1', phase: 'recording', activeDurationMs: 0 }),
      cancel_recording: () => null,
      close_capture_overlays: () => null,
    },
  });
});

afterEach(() => {
  bridge.uninstall();
  vi.useRealTimers();
});

const calls = (cmd: string) => bridge.calls.filter((call) => call.cmd === cmd);

async function selectAndConfirm() {
  render(<CaptureOverlayApp displayId="main" captureSessionId="s1" initialWorkflow="recording" />);
  await act(() => vi.advanceTimersByTimeAsync(0));
  const surface = screen.getByRole('region', { name: 'Screen selection surface' });
  fireEvent.pointerDown(surface, { button: 0, pointerId: 1, clientX: 200, clientY: 200 });
  fireEvent.pointerMove(surface, { pointerId: 1, clientX: 600, clientY: 500 });
  fireEvent.pointerUp(surface, { button: 0, pointerId: 1, clientX: 600, clientY: 500 });
  await act(() => vi.advanceTimersByTimeAsync(0));
  fireEvent.keyDown(window, { key: 'Enter' });
  await act(() => vi.advanceTimersByTimeAsync(0));
}

describe('recording start from the overlay', () => {
  it('saves the edited preset to both places, counts down and starts', async () => {
    await selectAndConfirm();
    expect(screen.getByText('Starting in 3')).toBeTruthy();
    expect(screen.getByText('Press Esc to cancel')).toBeTruthy();
    const saved = calls('save_app_settings')[0]?.args as { settings: Record<string, unknown> };
    expect(saved.settings.recording).toMatchObject({ frameRate: 15 });
    expect(saved.settings.activeRecordingPresetId).toBe('p1');
    expect(calls('start_recording')).toHaveLength(0);
    // One second per step: the page renders every number.
    for (const shown of ['Starting in 2', 'Starting in 1']) {
      await act(() => vi.advanceTimersByTimeAsync(1000));
      expect(screen.getByText(shown)).toBeTruthy();
    }
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(calls('start_recording')).toHaveLength(1);
    expect(calls('start_recording')[0]?.args).toMatchObject({
      request: { kind: 'region', displayId: 'main' },
      settings: { frameRate: 15, countdownSeconds: 3 },
    });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(calls('close_capture_overlays')).toHaveLength(1);
  });

  // WebKit queues keys apart from pointer events, so on a busy machine the
  // Enter pressed after a release can reach the page before the release does.
  it('Enter that arrives while the drag is still held starts once the drag is released', async () => {
    render(<CaptureOverlayApp displayId="main" captureSessionId="s1" initialWorkflow="recording" />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    const surface = screen.getByRole('region', { name: 'Screen selection surface' });
    const drag = (to: number, end: 'pointerUp' | 'pointerCancel', enter: boolean) => {
      fireEvent.pointerDown(surface, { button: 0, pointerId: 1, clientX: 200, clientY: 200 });
      fireEvent.pointerMove(surface, { pointerId: 1, clientX: to, clientY: to });
      if (enter) fireEvent.keyDown(window, { key: 'Enter' });
      if (end === 'pointerUp') fireEvent.pointerUp(surface, { button: 0, pointerId: 1, clientX: to, clientY: to });
      else fireEvent.pointerCancel(surface, { pointerId: 1 });
    };
    // An Enter whose drag was cancelled is forgotten: the next release only selects.
    drag(400, 'pointerCancel', true);
    drag(500, 'pointerUp', false);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.queryByText('Starting in 3')).toBeNull();

    drag(600, 'pointerUp', true);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByText('Starting in 3')).toBeTruthy();
    for (let i = 0; i < 3; i += 1) await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(calls('start_recording')).toHaveLength(1);
    expect(calls('start_recording')[0]?.args).toMatchObject({ request: { kind: 'region', rectPoints: { width: 400, height: 400 } } });
  });

  it('Escape during the countdown closes the overlays and never starts', async () => {
    await selectAndConfirm();
    expect(screen.getByText('Starting in 3')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    for (let i = 0; i < 5; i += 1) await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(calls('start_recording')).toHaveLength(0);
    expect(calls('close_capture_overlays')).toHaveLength(1);
  });

  // The desktop's share dialog offered every screen and the person chose one
  // the area is not on: the recorder refuses, and the overlay, still open,
  // names the screen to choose next time and takes a new start.
  it('a start refused for the wrong shared screen names the screen to choose and allows a new start', async () => {
    bridge.handle('start_recording', () => ({ sessionId: 'r1', phase: 'starting', activeDurationMs: 0 }));
    await selectAndConfirm();
    for (let i = 0; i < 3; i += 1) await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(calls('start_recording')).toHaveLength(1);
    act(() =>
      bridge.emit('recording-state-changed', {
        sessionId: 'r1',
        phase: 'failed',
        activeDurationMs: 0,
        error: { code: 'wrongScreenShared', message: 'The desktop shared the 1920x1080 screen at 0,0 (HEADLESS-1), …', recoverable: true },
      }),
    );
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByRole('alert').textContent).toBe(
      'The desktop shared a screen without the selected area. Start again and choose the main (2880×1800) screen when the desktop asks which screen to share.',
    );
    expect(calls('close_capture_overlays')).toHaveLength(0);

    fireEvent.keyDown(window, { key: 'Enter' });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByText('Starting in 3')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('a microphone that is on without permission blocks the start with the reason', async () => {
    document.recordingPresets = [];
    document.activeRecordingPresetId = null;
    document.recording = { ...defaultRecordingSettings, microphone: true };
    bridge.handle('microphone_status', () => 'denied');
    await selectAndConfirm();
    const panel = screen.getByRole('dialog', { name: 'Recording settings' });
    expect(panel.textContent).toContain('Allow microphone access before recording.');
    for (let i = 0; i < 5; i += 1) await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(calls('start_recording')).toHaveLength(0);
    expect(localStorage.getItem('velmora:recording-preflight:s1')).toBe('settings');

    // The panel's start stays off until its own check passes: here once the
    // window comes back and reads the permission again.
    const startButton = () => screen.getByRole('button', { name: 'Start recording' }) as HTMLButtonElement;
    expect(startButton().disabled).toBe(true);
    bridge.handle('microphone_status', () => 'granted');
    fireEvent.focus(window);
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(startButton().disabled).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Start recording' }));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.queryByRole('dialog', { name: 'Recording settings' })).toBeNull();
    expect(screen.getByText('Starting in 3')).toBeTruthy();
  });

  it('an edit of the chosen preset in the panel is saved to recording and to that preset', async () => {
    render(<CaptureOverlayApp displayId="main" captureSessionId="s1" initialWorkflow="recording" />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    fireEvent.keyDown(window, { key: 's' });
    await act(() => vi.advanceTimersByTimeAsync(0));
    const panel = screen.getByRole('dialog', { name: 'Recording settings' });
    expect((screen.getByRole('combobox', { name: 'Recording preset' }) as HTMLSelectElement).value).toBe('p1');
    fireEvent.change(screen.getByRole('combobox', { name: 'Frame rate' }), { target: { value: '60' } });
    fireEvent.click(screen.getByRole('button', { name: 'Confirm' }));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(panel.isConnected).toBe(false);
    expect(document.recording).toMatchObject({ frameRate: 60 });
    expect(document.recordingPresets).toEqual([{ id: 'p1', name: 'Talk', settings: { ...defaultRecordingSettings, frameRate: 60 } }]);
    expect(calls('start_recording')).toHaveLength(0);
  });

  it('reads the microphone and camera permissions 80 ms after entering, focus or visibility, once per burst', async () => {
    bridge.handle('microphone_status', () => 'granted');
    bridge.handle('camera_status', () => 'granted');
    // The test page counts as hidden, where no read runs.
    vi.spyOn(globalThis.document, 'visibilityState', 'get').mockReturnValue('visible');
    render(<CaptureOverlayApp displayId="main" captureSessionId="s1" initialWorkflow="recording" />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    await act(() => vi.advanceTimersByTimeAsync(79));
    expect(calls('microphone_status')).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect([calls('microphone_status').length, calls('camera_status').length]).toEqual([1, 1]);
    for (let i = 0; i < 3; i += 1) {
      fireEvent.focus(window);
      await act(() => vi.advanceTimersByTimeAsync(40));
    }
    await act(() => vi.advanceTimersByTimeAsync(80));
    expect([calls('microphone_status').length, calls('camera_status').length]).toEqual([2, 2]);
  });
});
