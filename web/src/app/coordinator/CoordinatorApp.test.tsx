import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { StrictMode } from 'react';
import { installShellMock, type ShellMock } from '../../../tests/support/shellMock.mjs';
import { SettingsReadyContext } from '../../shared/window';
import CoordinatorApp from './CoordinatorApp';

const TOKEN = '0f8fad5b-d9cb-469f-a165-70867728950e';

let shell: ShellMock;

function answers(overrides: Record<string, unknown> = {}) {
  const base: Record<string, unknown> = {
    screen_capture_status: 'granted',
    accessibility_status: 'granted',
    shortcut_status: true,
    get_app_settings: { theme: 'dark', language: 'en', shortcuts: { capture: 'Control+Shift+A' } },
    pending_workflow: null,
    take_coordinator_notice: null,
    list_recoverable_recordings: [],
    interactive_window_ready: null,
  };
  for (const [name, value] of Object.entries({ ...base, ...overrides })) shell.answer(name, value);
}

async function show() {
  render(
    <SettingsReadyContext.Provider value>
      <CoordinatorApp />
    </SettingsReadyContext.Provider>,
  );
  await settle();
}

const settle = () => act(async () => {
  await vi.advanceTimersByTimeAsync(0);
});

const denied = { code: 'permissionDenied', message: 'Screen access is off.', recoverable: true };
const restartRequired = { code: 'permissionRestartRequired', message: 'Restart needed.', recoverable: true };

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (X11; Linux x86_64)');
  shell = installShellMock(window);
  shell.otherwise(() => null);
  window.__VELMORA_WINDOW_BOOTSTRAP__ = { schemaVersion: 1, token: TOKEN, theme: 'dark', language: 'en' };
  document.documentElement.setAttribute('data-theme', 'dark');
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.__VELMORA_WINDOW_BOOTSTRAP__;
  document.documentElement.removeAttribute('data-theme');
});

describe('CoordinatorApp', () => {
  it('ready: title, description with the shortcut, badge, and one handshake', async () => {
    answers();
    await show();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Ready to capture');
    expect(
      screen.getByText('Use Control+Shift+A or the tray icon, then point to select, click to capture, or drag any area.'),
    ).toBeTruthy();
    expect(document.querySelector('.coordinator__status')?.textContent).toBe('Ready');
    expect(shell.invocations('interactive_window_ready').map((c) => c.args)).toEqual([{ token: TOKEN, dark: true }]);
    expect(screen.getByRole('button', { name: 'Capture now' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Record screen' })).toBeTruthy();
  });

  it.each<[string, Record<string, unknown>, string, string]>([
    ['checking', { screen_capture_status: 'hold' }, 'Checking capture access…', 'Checking…'],
    ['denied', { screen_capture_status: 'denied' }, 'Allow screen capture', 'Needs attention'],
    ['unreadable', { screen_capture_status: new Error('x') }, 'Allow screen capture', 'Needs attention'],
  ])('screen %s: title and badge', async (_, overrides, title, badge) => {
    const { screen_capture_status: status } = overrides;
    answers();
    if (status === 'hold') shell.hold('screen_capture_status');
    else if (status instanceof Error) shell.reject('screen_capture_status', status.message);
    else shell.answer('screen_capture_status', status);
    await show();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe(title);
    expect(document.querySelector('.coordinator__status')?.textContent).toBe(badge);
    expect(shell.invocations('interactive_window_ready').length).toBe(status === 'hold' ? 0 : 1);
  });

  it('five focus events 50 ms apart cause one status re-read, 80 ms after the last', async () => {
    answers();
    await show();
    const reads = () => shell.invocations('screen_capture_status').length;
    const before = reads();
    for (let i = 0; i < 5; i += 1) {
      act(() => shell.emit('window-focus-changed', { focused: true }));
      await act(async () => {
        await vi.advanceTimersByTimeAsync(i < 4 ? 50 : 79);
      });
    }
    expect(reads()).toBe(before);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(reads()).toBe(before + 1);
  });

  it('a focus event during a running request re-checks right after the request ends', async () => {
    answers({ screen_capture_status: 'notDetermined' });
    shell.hold('request_screen_permission');
    await show();
    fireEvent.click(screen.getByRole('button', { name: 'Authorize screen & system audio' }));
    const reads = shell.invocations('screen_capture_status').length;
    act(() => shell.emit('window-focus-changed', { focused: true }));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(200);
    });
    expect(shell.invocations('screen_capture_status').length).toBe(reads);
    shell.invocations('request_screen_permission')[0]!.resolve('granted');
    await settle();
    expect(shell.invocations('screen_capture_status').length).toBe(reads + 1);
  });

  it('a slow status read does not overwrite a change that reached the row meanwhile', async () => {
    answers();
    await show();
    shell.hold('screen_capture_status');
    shell.reject('begin_capture', restartRequired);
    fireEvent.click(screen.getByRole('button', { name: 'Re-check' }));
    fireEvent.click(screen.getByRole('button', { name: 'Capture now' }));
    await settle();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Restart to finish setup');
    for (const call of shell.invocations('screen_capture_status').filter((c) => !c.settled)) call.resolve('granted');
    await settle();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Restart to finish setup');
  });

  it('Re-check takes focus back once the re-check ends if focus fell to the page', async () => {
    answers();
    await show();
    shell.hold('screen_capture_status');
    const recheck = screen.getByRole('button', { name: 'Re-check' }) as HTMLButtonElement;
    recheck.focus();
    fireEvent.click(recheck);
    await settle();
    expect(recheck.disabled).toBe(true);
    // The engine drops focus from a button that disables itself.
    recheck.blur();
    for (const call of shell.invocations('screen_capture_status').filter((c) => !c.settled)) call.resolve('granted');
    await settle();
    expect(document.activeElement).toBe(recheck);
  });

  it('subscribes once and ends every subscription on unmount', async () => {
    answers();
    const { unmount } = render(
      <StrictMode>
        <SettingsReadyContext.Provider value>
          <CoordinatorApp />
        </SettingsReadyContext.Provider>
      </StrictMode>,
    );
    await settle();
    const events = ['coordinator-notice-available', 'settings-updated', 'window-focus-changed'];
    expect(events.map((e) => shell.listenerCount(e))).toEqual([1, 1, 1]);
    unmount();
    await settle();
    expect(events.map((e) => shell.listenerCount(e))).toEqual([0, 0, 0]);
  });

  it('a request answering notDetermined waits and opens the settings pane', async () => {
    answers({ screen_capture_status: 'notDetermined', request_screen_permission: 'notDetermined' });
    await show();
    fireEvent.click(screen.getByRole('button', { name: 'Authorize screen & system audio' }));
    await settle();
    expect(shell.invocations('open_screen_recording_settings')).toHaveLength(1);
    expect(screen.getByText('Complete the permission request in the system dialog. You can return here at any time.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Open system settings' })).toBeTruthy();
  });

  it('a start refused for a restart switches to the restart screen, and Restart and continue sends the workflow', async () => {
    answers({ begin_recording: undefined });
    shell.reject('begin_recording', restartRequired);
    await show();
    fireEvent.click(screen.getByRole('button', { name: 'Record screen' }));
    await settle();
    expect(shell.invocations('plugin:window|hide')).toHaveLength(1);
    expect(shell.invocations('plugin:window|show')).toHaveLength(1);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Restart to finish setup');
    fireEvent.click(screen.getByRole('button', { name: 'Restart and continue' }));
    await settle();
    expect(shell.invocations('request_permission_restart').map((c) => c.args)).toEqual([{ workflow: 'recording' }]);
  });

  it('a successful start closes the window; another failure shows its message', async () => {
    answers();
    shell.reject('begin_capture', { code: 'captureUnavailable', message: 'Another screen capture is already in progress.', recoverable: true });
    await show();
    fireEvent.click(screen.getByRole('button', { name: 'Capture now' }));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Another screen capture is already in progress.');
    expect(shell.invocations('plugin:window|close')).toHaveLength(0);
    shell.answer('begin_capture', null);
    fireEvent.click(screen.getByRole('button', { name: 'Capture now' }));
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(shell.invocations('plugin:window|close')).toHaveLength(1);
  });

  it('a notice published before the window opened is shown, and a later pending workflow does not overwrite it', async () => {
    answers({ screen_capture_status: 'denied' });
    shell.hold('pending_workflow');
    shell.answer('take_coordinator_notice', { kind: 'captureFailed', workflow: 'recording', error: denied });
    await show();
    shell.invocations('pending_workflow')[0]!.resolve('screenshot');
    await settle();
    expect(screen.getByText('Screen access is used only for recordings you start. Video stays on this computer.')).toBeTruthy();
    expect(screen.queryByText('Screen access is off.')).toBeNull();
    expect(screen.getByText('Screen access is off. Enable Velmora in system settings, then re-check or restart the app.')).toBeTruthy();
  });

  // The app's own time-out of a helper run, and the desktop's portal that never
  // answered the helper: each notice keeps the advice that fits it.
  it.each([
    'Screen capture timed out. Try selecting the target again.',
    "The desktop's screenshot service did not answer in time. Try again in a moment; if it keeps happening, check that the desktop's screen-sharing portal (xdg-desktop-portal) is running.",
  ])('a capture failure notice that is not about permissions becomes the error line: %s', async (message) => {
    answers();
    await show();
    shell.answer('take_coordinator_notice', {
      kind: 'captureFailed',
      workflow: 'screenshot',
      error: { code: 'captureUnavailable', message, recoverable: true },
    });
    act(() => shell.emit('coordinator-notice-available'));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(message);
  });

  // A Wayland session's capabilities where the screen is out of reach altogether.
  const wayland = {
    platform: 'linux',
    session: 'wayland',
    screenshot: false,
    recording: false,
    windowRecording: false,
    microphone: true,
    systemAudio: true,
    camera: true,
    cursorCapture: false,
    clickFeedback: false,
    globalShortcuts: false,
  };

  it('in a Wayland session that records, offers both and names no shortcut of its own', async () => {
    // Before the first capture sway's portal has told nothing of its grant.
    answers({ desktop_capabilities: { ...wayland, screenshot: true, recording: true, cursorCapture: true }, screen_capture_status: 'restricted' });
    await show();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Ready to capture');
    expect(document.querySelector('.coordinator__status')?.textContent).toBe('Ready');
    // The stored Control+Shift+A grabs nothing there: the desktop's own binding fires.
    expect(document.getElementById('coordinator-description')?.textContent).toBe(
      'Use the tray icon or a button below, then point to select, click to capture, or drag any area.',
    );
    expect((screen.getByRole('button', { name: 'Record screen' }) as HTMLButtonElement).disabled).toBe(false);
    expect((screen.getByRole('button', { name: 'Capture now' }) as HTMLButtonElement).disabled).toBe(false);
    // No settings to open for it: the desktop's own dialog is the request.
    const row = screen.getByRole('group', { name: 'Screen & system audio' });
    expect(within(row).getByText('The desktop asks you the first time Velmora captures or records the screen.')).toBeTruthy();
    expect(within(row).queryByRole('button')).toBeNull();
  });

  // The badge agrees with the sentence beside it: a grant not known yet is
  // one not asked for, never one out of reach.
  it.each([
    ['restricted', 'Not requested', 'The desktop asks you the first time Velmora captures or records the screen.'],
    ['granted', 'Granted', null],
    ['denied', 'Open system settings', 'Screen access is off. Enable Velmora in system settings, then re-check or restart the app.'],
  ])('in a Wayland session that records, screen status %s: the row reads %s', async (status, state, message) => {
    answers({ desktop_capabilities: { ...wayland, screenshot: true, recording: true, cursorCapture: true }, screen_capture_status: status });
    await show();
    const row = screen.getByRole('group', { name: 'Screen & system audio' });
    expect(row.querySelector('.permission-row__state')?.textContent).toBe(state);
    expect(row.querySelector('.permission-row__message')?.textContent ?? null).toBe(message);
    expect(within(row).queryByText('Not available')).toBeNull();
    // The advice for a grant that should be in force holds only where one was refused.
    expect(screen.queryByText(/Already allowed\?/) !== null).toBe(status === 'denied');
  });

  describe('in a session that takes screenshots but cannot record', () => {
    const stillsOnly = { ...wayland, screenshot: true };

    it('offers the capture, keeps the recording disabled with its reason, and never says granted', async () => {
      answers({ desktop_capabilities: stillsOnly, screen_capture_status: 'restricted', shortcut_status: false });
      shell.answer('begin_capture', null);
      await show();
      expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Ready for screenshots');
      expect(document.querySelector('.coordinator__status')?.textContent).toBe('Screenshots only');
      expect(document.getElementById('coordinator-description')?.textContent).toBe(
        'Screenshots work in this Wayland session: use the tray icon, a desktop shortcut or Capture now. Velmora cannot record the screen here yet; to record, log out and choose an X11 (Xorg) session on the login screen.',
      );
      const row = screen.getByRole('group', { name: 'Screen & system audio' });
      expect(within(row).queryByText('Granted')).toBeNull();
      expect(within(row).getByText('A Wayland session does not let Velmora record the screen yet.')).toBeTruthy();
      const record = screen.getByRole('button', { name: 'Record screen' }) as HTMLButtonElement;
      expect(record.disabled).toBe(true);
      expect(record.getAttribute('aria-describedby')).toBe('coordinator-description');
      expect(screen.queryByText(/Already allowed\?/)).toBeNull();
      const capture = screen.getByRole('button', { name: 'Capture now' }) as HTMLButtonElement;
      expect(capture.disabled).toBe(false);
      fireEvent.click(capture);
      await settle();
      expect(shell.invocations('begin_capture')).toHaveLength(1);
      expect(shell.invocations('plugin:window|close')).toHaveLength(1);
    });

    // The row follows the desktop's Screenshot portal grant (granted once a
    // screenshot came through or the permission store holds it); the
    // recording stays refused beside it whatever the grant says.
    it.each([
      ['granted', 'Granted'],
      ['denied', 'Not available'],
      ['restricted', 'Not available'],
    ])('screen status %s: the row says %s with why recording stays out of reach', async (status, state) => {
      answers({ desktop_capabilities: stillsOnly, screen_capture_status: status, shortcut_status: false });
      await show();
      const row = screen.getByRole('group', { name: 'Screen & system audio' });
      expect(row.querySelector('.permission-row__state')?.textContent).toBe(state);
      expect(within(row).getByText('A Wayland session does not let Velmora record the screen yet.')).toBeTruthy();
      expect(within(row).queryByRole('button')).toBeNull();
      expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Ready for screenshots');
      expect((screen.getByRole('button', { name: 'Record screen' }) as HTMLButtonElement).disabled).toBe(true);
      expect(screen.queryByText(/Already allowed\?/)).toBeNull();
    });
  });

  describe('in a session that keeps the screen out of reach', () => {
    const reason =
      'Velmora cannot capture the screen in a Wayland session yet. To take screenshots and recordings, log out and choose an X11 (Xorg) session on the login screen.';

    // The app answers restricted there; a read that still said granted must not win either.
    it.each(['restricted', 'granted'])('screen status %s: never ready, never granted, the starts disabled with the reason', async (status) => {
      answers({ desktop_capabilities: wayland, screen_capture_status: status, shortcut_status: false });
      await show();
      expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Screen capture is not available');
      expect(document.querySelector('.coordinator__status')?.textContent).toBe('Unavailable');
      expect(screen.queryByText('Ready to capture')).toBeNull();
      const row = screen.getByRole('group', { name: 'Screen & system audio' });
      expect(within(row).queryByText('Granted')).toBeNull();
      expect(within(row).getByText('Not available')).toBeTruthy();
      expect(within(row).getByText('A Wayland session does not let Velmora see the screen yet.')).toBeTruthy();
      expect(within(row).queryByRole('button')).toBeNull();
      const description = document.getElementById('coordinator-description');
      expect(description?.textContent).toBe(reason);
      for (const name of ['Capture now', 'Record screen']) {
        const button = screen.getByRole('button', { name }) as HTMLButtonElement;
        expect(button.disabled).toBe(true);
        expect(button.getAttribute('aria-describedby')).toBe('coordinator-description');
      }
      // Its advice that capture remains available would be false here.
      expect(screen.queryByText(/One or more global shortcuts could not be registered/)).toBeNull();
      expect(screen.queryByText(/Already allowed\?/)).toBeNull();
      expect(shell.invocations('interactive_window_ready')).toHaveLength(1);
    });

    it('a start refused by the session adds no second, generic line; other failures still show', async () => {
      answers({ desktop_capabilities: wayland, screen_capture_status: 'restricted' });
      await show();
      shell.answer('take_coordinator_notice', {
        kind: 'captureFailed',
        workflow: 'screenshot',
        error: { code: 'captureUnavailable', message: 'Velmora cannot capture the screen in a Wayland session yet.', recoverable: false },
      });
      act(() => shell.emit('coordinator-notice-available'));
      await settle();
      expect(screen.queryByRole('alert')).toBeNull();
      expect(document.getElementById('coordinator-description')?.textContent).toBe(reason);

      shell.answer('take_coordinator_notice', {
        kind: 'captureFailed',
        workflow: 'screenshot',
        error: { code: 'internal', message: 'Something else broke.', recoverable: true },
      });
      act(() => shell.emit('coordinator-notice-available'));
      await settle();
      expect(screen.getByRole('alert').textContent).toBe('Something else broke.');
    });

    it('the window reports ready only once it knows the session', async () => {
      answers({ screen_capture_status: 'granted' });
      shell.hold('desktop_capabilities');
      await show();
      expect(shell.invocations('interactive_window_ready')).toHaveLength(0);
      expect(screen.queryByText('Ready to capture')).toBeNull();
    });
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['shortcut status false', { shortcut_status: false }, 'shown'],
    ['shortcut status failing', { shortcut_status: Symbol.for('reject') }, 'shown'],
    ['shortcuts working', {}, 'hidden'],
  ])('%s: the shortcut notice', async (_, overrides, expected) => {
    answers(overrides.shortcut_status === Symbol.for('reject') ? {} : overrides);
    if (overrides.shortcut_status === Symbol.for('reject')) shell.reject('shortcut_status', 'nope');
    await show();
    const notice = screen.queryByText(/One or more global shortcuts could not be registered/);
    expect(notice ? 'shown' : 'hidden').toBe(expected);
  });

  it('without a capture shortcut the description names the tray icon and the buttons', async () => {
    answers({ get_app_settings: { theme: 'dark', language: 'en', shortcuts: {} } });
    await show();
    expect(screen.getByText('Use the tray icon or a button below, then point to select, click to capture, or drag any area.')).toBeTruthy();
  });

  it('a refused restart shows the fixed message', async () => {
    answers({ screen_capture_status: 'denied' });
    shell.reject('restart_app', { code: 'recordingBusy', message: 'Busy.', recoverable: true });
    await show();
    fireEvent.click(screen.getByRole('button', { name: 'Restart app' }));
    await settle();
    expect(document.querySelector('.coordinator__error[role=alert]')?.textContent).toBe(
      'Velmora cannot restart right now. Finish any active capture or editing session, then try again.',
    );
  });

  it('has no permission-list help to drag the application into: X11 keeps no such list', async () => {
    answers();
    await show();
    expect(screen.queryByRole('button', { name: 'Drag this app icon' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Show current app in file manager' })).toBeNull();
    expect(document.querySelector('.app-help')).toBeNull();
  });

  it('the more panel opens history and closes; Escape closes it and returns focus to the trigger', async () => {
    answers();
    await show();
    const trigger = screen.getByRole('button', { name: 'More' });
    fireEvent.click(trigger);
    fireEvent.keyDown(screen.getByRole('menuitem', { name: 'Open history' }), { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(trigger);
    fireEvent.click(trigger);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Open history' }));
    await settle();
    expect(screen.queryByRole('menu')).toBeNull();
    expect(shell.invocations('show_history')).toHaveLength(1);
  });

  it('the recovery list shows its candidates', async () => {
    answers({
      list_recoverable_recordings: [
        { sessionId: 'a', createdAtMs: 0, activeDurationMs: 125000, recoverableSegmentCount: 3 },
        { sessionId: 'b', createdAtMs: 0, activeDurationMs: 0, recoverableSegmentCount: 1 },
      ],
    });
    await show();
    const list = screen.getByRole('complementary', { name: 'Recording recovery' });
    expect(within(list).getAllByRole('heading').map((h) => h.textContent)).toEqual([
      'Recover an interrupted recording',
      'Recover an interrupted recording',
    ]);
    expect(within(list).getByText('02:05 · 3 recoverable segments')).toBeTruthy();
    expect(within(list).getByText('Duration confirmed after recovery · 1 recoverable segment')).toBeTruthy();
    // Before the permission rows, so the window opened at start shows it without scrolling.
    const title = screen.getByRole('heading', { level: 1 });
    expect(list.compareDocumentPosition(title) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });
});
