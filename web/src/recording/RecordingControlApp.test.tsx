import { act, fireEvent, render, screen } from '@testing-library/react';
import { installShellMock, type ShellMock } from '../../tests/support/shellMock.mjs';
import type { RecordingSnapshot } from '../shared/types';
import RecordingControlApp from './RecordingControlApp';

const A = '6f1c2a57-3e0b-4d5f-9a1e-0c2b7d8e9f10';
const B = '9b7e4c21-8d3a-4f6b-a2c5-1e0d9f8a7b63';

let shell: ShellMock;

const snap = (over: Partial<RecordingSnapshot> = {}): RecordingSnapshot => ({
  sessionId: A,
  revision: 1,
  phase: 'recording',
  activeDurationMs: 0,
  markers: [],
  rejectedRanges: [],
  settings: {},
  ...over,
});

const settle = () =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });

const advance = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

async function show(status: RecordingSnapshot | null = snap()) {
  shell.answer('recording_status', status);
  render(<RecordingControlApp />);
  await settle();
}

async function emit(snapshot: RecordingSnapshot) {
  await act(async () => {
    shell.emit('recording-state-changed', snapshot);
    await vi.advanceTimersByTimeAsync(0);
  });
}

const time = () => document.querySelector('.recording-bar__time')?.textContent;
const bar = () => screen.getByRole('main', { name: 'Recording controls' });
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const query = (name: string) => screen.queryByRole('button', { name });
const errorLine = () => document.querySelector('.recording-bar__error')?.textContent ?? null;
const names = () => Array.from(bar().querySelectorAll('.recording-bar__actions button'), (b) => b.textContent);
const commands = (name: string) => shell.invocations(name).map((call) => call.args);

beforeEach(() => {
  vi.useFakeTimers();
  shell = installShellMock(window);
  shell.otherwise(() => null);
});

afterEach(() => {
  vi.useRealTimers();
});

describe('start-up', () => {
  it('subscribes, reads the status, then subscribes to cancel requests and takes one', async () => {
    await show();
    expect(shell.calls.map((call) => [call.name, call.args])).toEqual([
      ['shell|listen', { event: 'recording-state-changed' }],
      ['recording_status', {}],
      ['shell|listen', { event: 'recording-cancel-confirmation-requested' }],
      ['take_recording_cancel_request', {}],
    ]);
  });

  it('shows Loading… until the status read ends, then No active recording without a snapshot', async () => {
    shell.hold('recording_status');
    render(<RecordingControlApp />);
    await settle();
    expect(screen.getByRole('main').textContent).toBe('Loading…');
    await act(async () => {
      shell.invocations('recording_status')[0]?.resolve(null);
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(bar().getAttribute('title')).toBe('No active recording');
    expect(bar().getAttribute('aria-busy')).toBe('true');
    expect(time()).toBe('00:00');
  });

  it('lets an event that arrives during the status read win over the read', async () => {
    shell.hold('recording_status');
    render(<RecordingControlApp />);
    await settle();
    await emit(snap({ revision: 5, phase: 'paused', activeDurationMs: 7000 }));
    // A higher revision, so only the start-up rule can drop it.
    await act(async () => {
      shell.invocations('recording_status')[0]?.resolve(snap({ revision: 6, phase: 'paused', activeDurationMs: 1000 }));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(time()).toBe('00:07');
  });

  it('shows a failed status read in the error line and still loads', async () => {
    shell.reject('recording_status', { code: 'internal', message: 'The recording state is unavailable.', recoverable: true });
    render(<RecordingControlApp />);
    await settle();
    expect(errorLine()).toBe('The recording state is unavailable.');
    expect(shell.invocations('take_recording_cancel_request')).toHaveLength(1);
  });
});

describe('ordering and the clock', () => {
  it('drops an older revision of the shown session and applies any revision of another', async () => {
    await show(snap({ revision: 5, phase: 'paused', activeDurationMs: 5000 }));
    await emit(snap({ revision: 4, phase: 'paused', activeDurationMs: 4000 }));
    expect(time()).toBe('00:05');
    await emit(snap({ sessionId: B, revision: 1, phase: 'paused', activeDurationMs: 1000 }));
    expect(time()).toBe('00:01');
    // An absent revision counts as 0.
    await emit(snap({ sessionId: B, revision: undefined, phase: 'paused', activeDurationMs: 9000 }));
    expect(time()).toBe('00:01');
  });

  it('runs while recording, freezes on pause and never shows less after resuming', async () => {
    await show(snap({ activeDurationMs: 2000 }));
    await advance(1000);
    expect(time()).toBe('00:03');
    await emit(snap({ revision: 2, phase: 'paused', activeDurationMs: 3400 }));
    await advance(5000);
    expect(time()).toBe('00:03');
    await emit(snap({ revision: 3, activeDurationMs: 3400 }));
    await advance(1000);
    expect(time()).toBe('00:04');
    // A late, lower active duration of the running recording does not pull the clock back.
    await emit(snap({ revision: 4, activeDurationMs: 3000 }));
    expect(time()).toBe('00:04');
  });

  it.each([
    [3_599_999, '59:59'],
    [3_600_000, '1:00:00'],
    [-5, '00:00'],
  ])('a paused snapshot at %i ms shows %s', async (ms, text) => {
    await show(snap({ phase: 'paused', activeDurationMs: ms }));
    expect(time()).toBe(text);
  });
});

describe('the bar', () => {
  it.each<[RecordingSnapshot['phase'], string, (string | null)[]]>([
    ['starting', 'Starting…', ['Pause', 'Stop', 'Hide controls', 'Cancel recording', 'Recording actions']],
    ['recording', 'Recording', ['Pause', 'Stop', 'Hide controls', 'Cancel recording', 'Recording actions']],
    ['pausing', 'Pausing…', ['Pausing…', 'Stop', 'Hide controls', 'Cancel recording', 'Recording actions']],
    ['paused', 'Paused', ['Resume', 'Stop', 'Hide controls', 'Cancel recording', 'Recording actions']],
    ['resuming', 'Resuming…', ['Resuming…', 'Stop', 'Hide controls', 'Cancel recording', 'Recording actions']],
    ['stopping', 'Saving recording…', ['Pause', 'Stop', 'Hide controls', 'Cancel recording', 'Recording actions']],
    ['cancelling', 'Cancelling…', ['Pause', 'Stop', 'Hide controls', 'Cancel recording', 'Recording actions']],
    ['completed', 'Recording ready', ['Pause', 'Stop', 'Hide controls', 'Cancel recording', 'Recording actions']],
    ['failed', 'Recording stopped', ['Pause', 'Close']],
    ['idle', 'Recording cancelled', ['Pause', 'Close']],
  ])('%s reads %s and shows %j', async (phase, text, shown) => {
    await show(snap({ phase }));
    expect(bar().getAttribute('title')).toBe(text);
    expect(names()).toEqual(shown);
  });

  it.each<[RecordingSnapshot['phase'], Record<string, boolean>, string]>([
    ['recording', { Pause: true, Stop: true, 'Hide controls': true, 'Cancel recording': true }, 'false'],
    ['paused', { Resume: true, Stop: true, 'Hide controls': true, 'Cancel recording': true }, 'false'],
    ['pausing', { 'Pausing…': false, Stop: false, 'Hide controls': true, 'Cancel recording': true }, 'true'],
    ['stopping', { Pause: false, Stop: false, 'Hide controls': true, 'Cancel recording': false }, 'true'],
    ['completed', { Pause: false, Stop: false, 'Hide controls': false, 'Cancel recording': false }, 'false'],
  ])('%s enables %j', async (phase, enabled, busy) => {
    await show(snap({ phase }));
    const actual = Object.fromEntries(Object.keys(enabled).map((name) => [name, !button(name).disabled]));
    expect(actual).toEqual(enabled);
    expect(bar().getAttribute('aria-busy')).toBe(busy);
    expect(button('Recording actions').disabled).toBe(false);
  });

  it('marks the activity dot by phase', async () => {
    await show(snap());
    const dot = () => bar().querySelector('.recording-bar__dot')?.getAttribute('data-activity');
    expect(dot()).toBe('recording');
    await emit(snap({ revision: 2, phase: 'paused' }));
    expect(dot()).toBe('paused');
    await emit(snap({ revision: 3, phase: 'stopping' }));
    expect(dot()).toBe('ready');
  });

  it('sends a control with the shown session and applies its reply only while nothing changed', async () => {
    shell.hold('pause_recording');
    await show(snap({ revision: 2, activeDurationMs: 1000 }));
    fireEvent.click(button('Pause'));
    fireEvent.click(button('Pause'));
    expect(commands('pause_recording')).toEqual([{ sessionId: A }, { sessionId: A }]);
    const [first, second] = shell.invocations('pause_recording');
    await act(async () => {
      first?.resolve(snap({ revision: 3, phase: 'pausing', activeDurationMs: 1000 }));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(bar().getAttribute('title')).toBe('Pausing…');
    // The phase moved on since the click: this reply is stale.
    await act(async () => {
      second?.resolve(snap({ revision: 4, phase: 'paused', activeDurationMs: 1000 }));
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(bar().getAttribute('title')).toBe('Pausing…');
  });

  it('clears the error before a control and shows the control failure', async () => {
    shell.reject('stop_recording', { code: 'recordingFailed', message: 'Stopping failed.', recoverable: true });
    shell.reject('hide_recording_controls', 'Command hide_recording_controls not found');
    await show();
    fireEvent.click(button('Hide controls'));
    await settle();
    expect(errorLine()).toBe('Velmora encountered an unexpected local error.');
    fireEvent.click(button('Stop'));
    expect(errorLine()).toBeNull();
    await settle();
    expect(errorLine()).toBe('Stopping failed.');
  });

  it.each([
    [{ code: 'recordingStorageLow', message: 'x', recoverable: true }, 'Recording stopped before storage filled. Free some space, then recover the retained sources.'],
    [{ message: 'x', recoverable: false }, 'Recording stopped unexpectedly. Completed segments are preserved and can be recovered.'],
    [{ code: 'somethingNew', message: 'x', recoverable: false }, 'Recording stopped because of a local error. Completed segments remain available for recovery.'],
  ])('shows the snapshot error %j through the runtime map', async (error, text) => {
    await show(snap({ phase: 'failed', error }));
    expect(errorLine()).toBe(text);
  });

  it('closes the window from an ended recording', async () => {
    await show(snap({ phase: 'idle' }));
    fireEvent.click(button('Close'));
    expect(shell.invocations('plugin:window|close')).toHaveLength(1);
  });
});

describe('cancelling', () => {
  it('confirms, sends cancel_recording and gives focus back to the cancel button', async () => {
    await show();
    const cancel = button('Cancel recording');
    cancel.focus();
    fireEvent.click(cancel);
    const dialog = screen.getByRole('dialog', { name: 'Cancel recording' });
    expect(dialog.textContent).toContain(
      'Cancel this recording? Completed segments will be kept only for recovery and the current recording will not be exported.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(button('Cancel recording'));
    expect(commands('cancel_recording')).toEqual([]);

    fireEvent.click(button('Cancel recording'));
    const confirm = screen.getAllByRole('button', { name: 'Cancel recording' }).find((b) => b.closest('[role=dialog]'));
    fireEvent.click(confirm!);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(commands('cancel_recording')).toEqual([{ sessionId: A }]);
  });

  it.each<[string, RecordingSnapshot, string | null, boolean]>([
    ['matching and cancellable', snap(), A, true],
    ['of another session', snap(), B, false],
    ['while stopping', snap({ phase: 'stopping' }), A, false],
    ['with nothing stored', snap(), null, false],
  ])('a request taken at start-up %s', async (_name, status, stored, opens) => {
    shell.answer('take_recording_cancel_request', stored);
    await show(status);
    expect(screen.queryByRole('dialog') !== null).toBe(opens);
  });

  it('takes a request when the tray asks, and keeps one for a session that is still starting up', async () => {
    await show(null);
    shell.answer('take_recording_cancel_request', A);
    await act(async () => {
      shell.emit('recording-cancel-confirmation-requested');
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    await emit(snap({ phase: 'starting' }));
    expect(screen.getByRole('dialog', { name: 'Cancel recording' })).toBeTruthy();
  });

  it('drops a kept request once the snapshot no longer fits it', async () => {
    shell.answer('take_recording_cancel_request', A);
    await show(null);
    await emit(snap({ phase: 'stopping' }));
    await emit(snap({ revision: 2, phase: 'recording' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('recovery', () => {
  it.each<[string, (shell: ShellMock) => void, string | null, number]>([
    ['opens the recovery center and closes the window', () => {}, null, 1],
    ['keeps the window when the center cannot open', (s) => s.reject('show_recovery_center', 'no'), 'The Velmora recovery center could not be opened. Your completed segments remain available; reopen Velmora and try again.', 0],
    ['says so when the window cannot close', (s) => s.reject('plugin:window|close', 'no'), 'The Velmora recovery center opened, but this control window could not close. You can close it manually.', 1],
  ])('%s', async (_name, arrange, line, closes) => {
    arrange(shell);
    await show(snap({ phase: 'failed', error: { code: 'internal', message: 'x', recoverable: true } }));
    expect(query('Recover an interrupted recording')).toBeTruthy();
    fireEvent.click(button('Recover an interrupted recording'));
    expect(button('Checking interrupted recordings…').disabled).toBe(true);
    await settle();
    expect(shell.invocations('show_recovery_center')).toHaveLength(1);
    expect(shell.calls.filter((c) => c.name === 'plugin:window|close')).toHaveLength(closes);
    if (line !== null) expect(errorLine()).toBe(line);
  });

  it('is not offered for an unrecoverable failure', async () => {
    await show(snap({ phase: 'failed', error: { code: 'internal', message: 'x', recoverable: false } }));
    expect(query('Recover an interrupted recording')).toBeNull();
  });
});

describe('lines', () => {
  const line = () => screen.queryByRole('status', { name: 'Recording health' })?.textContent ?? null;

  it.each<[RecordingSnapshot['health'], string]>([
    [undefined, 'Frame written · checking inputs…'],
    [{ screen: 'healthy', microphone: 'quiet', systemAudio: null, camera: null, storage: 'low' }, '✓Screen: Receiving!Mic: No sound detectedLow storage · stop soon'],
    [{ screen: 'stalled', camera: 'healthy', storage: 'critical' }, '!Screen: Input interrupted✓Camera: ReceivingStorage almost full · preserving recording'],
    [{ screen: 'healthy', systemAudio: 'healthy', storage: 'unknown' }, '✓Screen: Receiving✓System audio: ReceivingStorage check unavailable'],
  ])('health %j reads %s', async (health, text) => {
    await show(snap({ health }));
    expect(line()).toBe(text);
  });

  it('hides the healthy state texts visually and emphasises what is wrong', async () => {
    await show(snap({ health: { screen: 'healthy', microphone: 'quiet', storage: 'healthy' } }));
    const items = Array.from(document.querySelectorAll('.recording-bar__health-item'));
    expect(items.map((item) => item.classList.contains('is-unhealthy'))).toEqual([false, true]);
    expect(items[0]?.querySelector('.recording-bar__sr')?.textContent).toBe(': Receiving');
    expect(items[1]?.querySelector('.recording-bar__sr')).toBeNull();
  });

  it('shows the health line only while recording', async () => {
    await show(snap({ phase: 'paused', health: { screen: 'healthy', storage: 'low' } }));
    expect(line()).toBeNull();
  });
});

describe('completed', () => {
  const completed = (sessionId = A) => snap({ sessionId, phase: 'completed', result: { sessionId } });

  it('ensures the history entry once per session and opens the editor', async () => {
    await show(snap());
    await emit(completed());
    await emit({ ...completed(), revision: 2 });
    expect(commands('ensure_recording_history')).toEqual([{ sessionId: A }]);
    expect(screen.queryByRole('main', { name: 'Recording controls' })).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('warns above the editor when the history entry fails', async () => {
    shell.reject('ensure_recording_history', { code: 'historyUnavailable', message: 'x', recoverable: true });
    await show(completed());
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(
      'The recording could not be added to local History. Export it before closing to keep a copy.',
    );
  });
});
