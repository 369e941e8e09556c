import { act, fireEvent, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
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

  it('keeps one subscription per event when effects run twice', async () => {
    shell.answer('recording_status', snap({ phase: 'paused', activeDurationMs: 1000 }));
    render(
      <StrictMode>
        <RecordingControlApp />
      </StrictMode>,
    );
    await settle();
    expect([shell.listenerCount('recording-state-changed'), shell.listenerCount('recording-cancel-confirmation-requested')]).toEqual([1, 1]);
    await emit(snap({ revision: 2, phase: 'paused', activeDurationMs: 4000 }));
    expect(time()).toBe('00:04');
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

  it("gives every button a tooltip of its own, so none shows the bar's status", async () => {
    const tooltips = () =>
      Array.from(bar().querySelectorAll('.recording-bar__actions button'), (b) => [b.textContent, b.getAttribute('title')]);
    await show(snap({ phase: 'paused' }));
    expect(tooltips()).toEqual([
      ['Resume', 'Resume'],
      ['Stop', 'Stop'],
      ['Hide controls', 'Hide this control bar. Recording controls remain available in the tray menu.'],
      ['Cancel recording', 'Cancel recording'],
      ['Recording actions', 'Recording actions'],
    ]);
    await emit(snap({ revision: 2 }));
    expect(tooltips()[0]).toEqual(['Pause', 'Pause']);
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

  it('says why a close was refused and that closing again keeps the recording in its folder', async () => {
    await show(completed());
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
    await act(async () => {
      shell.emit('recording-history-write-failed', B);
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.queryByRole('alert')).toBeNull();
    await act(async () => {
      shell.emit('recording-history-write-failed', A);
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.getByRole('alert').textContent).toBe(
      "The recording could not be added to local History. It stays in Velmora's recordings folder: export it to keep " +
        'a copy elsewhere, or close this window again to close it.',
    );
  });
});

describe('creator actions', () => {
  const openPanel = () => {
    fireEvent.click(button('Recording actions'));
    return screen.getByRole('dialog');
  };
  const notice = () => document.querySelector('.recording-bar__notice')?.textContent ?? null;
  const failed = 'Could not finish this change. Sources are retained; check the recording state and try again.';

  /** Answers `recording_status` with each phase in turn, the last one from then on. */
  function statusSequence(...phases: RecordingSnapshot['phase'][]) {
    let read = 0;
    shell.handle('recording_status', () => {
      const phase = phases[Math.min(read, phases.length - 1)];
      read += 1;
      return snap({ revision: 10 + read, phase });
    });
  }

  it('heads the panel with the newest accepted marker, keeps focus inside and closes on Escape', async () => {
    const markers = [
      { id: 'm1', timestampMs: 4000, kind: 'accepted' },
      { id: 'm2', timestampMs: 9000, kind: 'normal' },
      { id: 'm3', timestampMs: 2000, kind: 'accepted' },
    ];
    await show(snap({ markers }));
    const panel = openPanel();
    expect(panel.querySelector('h2')?.textContent).toBe('Retake starts at 00:04');
    expect(panel.contains(document.activeElement)).toBe(true);
    expect(button('Undo last retake').disabled).toBe(true);
    expect(button('This segment is good').disabled).toBe(false);
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(button('Recording actions'));
  });

  it('accepts through the new marker and clears the notice after three seconds', async () => {
    shell.answer('mark_recording', { id: 'm', timestampMs: 5400, kind: 'accepted' });
    await show();
    openPanel();
    fireEvent.click(button('This segment is good'));
    expect(screen.queryByRole('dialog')).toBeNull();
    await settle();
    expect(commands('mark_recording')).toEqual([{ sessionId: A, kind: 'accepted' }]);
    expect(notice()).toBe('Accepted through 00:05');
    await advance(2999);
    expect(notice()).toBe('Accepted through 00:05');
    await advance(1);
    expect(notice()).toBeNull();
  });

  it('shows the clock at least at the accepted marker, whatever the time the bar has counted', async () => {
    const marker = { id: 'm', timestampMs: 48_100, kind: 'accepted' };
    shell.answer('mark_recording', marker);
    await show(snap({ activeDurationMs: 47_000 }));
    await advance(500);
    expect(time()).toBe('00:47');
    openPanel();
    fireEvent.click(button('This segment is good'));
    await emit(snap({ revision: 2, activeDurationMs: 47_000, markers: [marker] }));
    expect(notice()).toBe('Accepted through 00:48');
    expect(time()).toBe('00:48');
  });

  it('pauses once, polls every 80 ms until paused, then prepares the retake', async () => {
    shell.answer('pause_recording', snap({ revision: 2, phase: 'pausing' }));
    shell.answer('prepare_recording_retake', { id: 'r', startMs: 2000, endMs: 6000 });
    await show();
    statusSequence('recording', 'pausing', 'pausing', 'paused');
    openPanel();
    fireEvent.click(button('Retake this segment'));
    await settle();
    expect(notice()).toBe('Preparing recording change…');
    expect(bar().getAttribute('aria-busy')).toBe('true');
    expect(shell.calls.filter((c) => c.name !== 'shell|listen').map((c) => c.name).slice(1)).toEqual([
      'take_recording_cancel_request',
      'recording_status',
      'pause_recording',
    ]);
    await advance(79);
    expect(shell.invocations('recording_status')).toHaveLength(2);
    await advance(1);
    expect(shell.invocations('recording_status')).toHaveLength(3);
    await advance(160);
    expect(shell.invocations('recording_status')).toHaveLength(5);
    expect(commands('pause_recording')).toEqual([{ sessionId: A }]);
    expect(commands('prepare_recording_retake')).toEqual([{ sessionId: A }]);
    expect(notice()).toBe('Retake from 00:02 ready. Resume when ready; originals are retained.');
    expect(bar().getAttribute('title')).toBe('Paused');
  });

  it('prepares at once while paused', async () => {
    shell.answer('prepare_recording_retake', { id: 'r', startMs: 0, endMs: 1 });
    await show(snap({ phase: 'paused' }));
    shell.answer('recording_status', snap({ revision: 2, phase: 'paused' }));
    openPanel();
    fireEvent.click(button('Retake this segment'));
    await settle();
    expect(shell.invocations('pause_recording')).toHaveLength(0);
    expect(shell.invocations('prepare_recording_retake')).toHaveLength(1);
  });

  it('undoes the last range and applies the returned snapshot', async () => {
    const ranges = [
      { id: 'r1', startMs: 0, endMs: 1000 },
      { id: 'r2', startMs: 3000, endMs: 4000 },
    ];
    await show(snap({ phase: 'paused', rejectedRanges: ranges }));
    shell.answer('recording_status', snap({ revision: 2, phase: 'paused', rejectedRanges: ranges }));
    shell.answer('undo_recording_retake', snap({ revision: 3, phase: 'paused', activeDurationMs: 61_000, rejectedRanges: [ranges[0]!] }));
    openPanel();
    fireEvent.click(button('Undo last retake'));
    await settle();
    expect(commands('undo_recording_retake')).toEqual([{ sessionId: A, rangeId: 'r2' }]);
    expect(time()).toBe('01:01');
    expect(notice()).toBe('Original footage restored. Resume when ready.');
  });

  it.each<[string, () => void, number]>([
    ['the status stays pausing', () => statusSequence('recording', 'pausing'), 8000],
    ['the recording moved on', () => statusSequence('resuming'), 0],
    ['another session is shown', () => shell.answer('recording_status', snap({ sessionId: B })), 0],
    ['the retake is refused', () => {
      statusSequence('paused');
      shell.reject('prepare_recording_retake', { code: 'internal', message: 'Refused.', recoverable: true });
    }, 0],
    ['the retake never answers', () => {
      statusSequence('paused');
      shell.hold('prepare_recording_retake');
    }, 8000],
  ])('fails with the one retake sentence when %s', async (_name, arrange, wait) => {
    shell.answer('pause_recording', snap({ revision: 2, phase: 'pausing' }));
    await show();
    arrange();
    openPanel();
    fireEvent.click(button('Retake this segment'));
    await settle();
    await advance(wait ? wait - 1 : 0);
    if (wait) expect(errorLine()).toBeNull();
    await advance(1);
    expect(errorLine()).toBe(failed);
    expect(notice()).toBeNull();
  });

  it('aborts silently when the recording starts stopping', async () => {
    shell.hold('mark_recording');
    await show();
    openPanel();
    fireEvent.click(button('This segment is good'));
    await settle();
    await emit(snap({ revision: 2, phase: 'stopping' }));
    await act(async () => {
      shell.invocations('mark_recording')[0]?.resolve({ id: 'm', timestampMs: 1000, kind: 'accepted' });
      await vi.advanceTimersByTimeAsync(10_000);
    });
    expect(errorLine()).toBeNull();
    expect(notice()).toBeNull();
  });

  it('gives way to the health line when an input is unhealthy', async () => {
    shell.answer('mark_recording', { id: 'm', timestampMs: 1000, kind: 'accepted' });
    await show(snap({ health: { screen: 'healthy', storage: 'healthy' } }));
    openPanel();
    fireEvent.click(button('This segment is good'));
    await settle();
    expect(notice()).toBe('Accepted through 00:01');
    await emit(snap({ revision: 2, health: { screen: 'healthy', storage: 'low' } }));
    expect(notice()).toBeNull();
    expect(screen.getByRole('status', { name: 'Recording health' }).textContent).toContain('Low storage · stop soon');
  });
});
