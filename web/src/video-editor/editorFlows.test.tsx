import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { clip, project, SESSION_ID } from './testProject';
import type { VideoEditProject } from './types';
import type { EditorRecordingClient } from './useEditorSession';
import type { VideoEditorClient } from './videoEditorClient';
import VideoEditorApp from './VideoEditorApp';

const commandError = { code: 'outputFailed', message: 'native detail', recoverable: true };

type Deferred<T> = { promise: Promise<T>; resolve(value: T): void; reject(reason: unknown): void };
function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function editorClient(stored: VideoEditProject, overrides: Partial<VideoEditorClient> = {}): VideoEditorClient {
  return {
    loadProject: vi.fn(() => Promise.resolve(stored)),
    saveProject: vi.fn((_id: string, p: VideoEditProject) => Promise.resolve(p)),
    loadWaveform: vi.fn(() => new Promise(() => {})),
    defaultExportName: vi.fn(() => Promise.resolve('Velmora edit.mp4')),
    chooseExportDestination: vi.fn(() => Promise.resolve('/home/u/Videos/out.mp4')),
    exportProject: vi.fn(() => Promise.resolve('complete')),
    defaultGifExportName: vi.fn(() => Promise.resolve('Velmora edit.gif')),
    chooseGifExportDestination: vi.fn(() => Promise.resolve('/home/u/out.gif')),
    exportGifProject: vi.fn(() => Promise.resolve('complete')),
    cancelExport: vi.fn(() => Promise.resolve()),
    prepareNarration: vi.fn(() => new Promise(() => {})),
    cancelNarration: vi.fn(() => Promise.resolve()),
    generateCaptions: vi.fn(),
    cancelCaptions: vi.fn(() => Promise.resolve()),
    generateAutoFocus: vi.fn(),
    videoSource: (path: string) => `asset://localhost/${encodeURIComponent(path)}`,
    ...overrides,
  } as unknown as VideoEditorClient;
}

function recordingClient(overrides: Partial<EditorRecordingClient> = {}): EditorRecordingClient {
  return {
    recordingMarkers: () => Promise.resolve([]),
    recordingRejectedRanges: () => Promise.resolve([]),
    discardRecording: vi.fn(() => Promise.resolve(null)),
    closeRecordingWindow: vi.fn(() => Promise.resolve(null)),
    ...overrides,
  };
}

async function open(client: VideoEditorClient, recording = recordingClient(), onRequestClose?: () => void) {
  render(<VideoEditorApp recording={{ sessionId: SESSION_ID }} recordingClient={recording} editorClient={client} onRequestClose={onRequestClose} />);
  await act(async () => {});
}

const revision = () => Number(document.querySelector('main')?.getAttribute('data-revision'));
const statusLine = () => document.querySelector('.video-editor__status')?.textContent ?? null;
const footerAlert = () => document.querySelector('.video-editor__footer [role="alert"]')?.textContent ?? null;
const exportVideo = () => screen.getByRole('button', { name: /Export video/ });
const openMenu = () => fireEvent.click(screen.getByRole('button', { name: 'More export options' }));
const menuItem = (name: string) => within(screen.getByRole('menu', { name: 'Export' })).getByRole('menuitem', { name: new RegExp(name) });

beforeEach(() => localStorage.clear());

describe('the header', () => {
  it.each([
    ['the whole recording', [clip('a', 0, 10_000)], '00:10.0 · 1920×1080'],
    ['a trimmed output', [clip('a', 0, 4000)], '00:04.0 of 00:10.0 · 1920×1080'],
  ])('names the length and size of %s', async (_case, clips, meta) => {
    await open(editorClient(project({ clips })));
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Video editor');
    expect(document.querySelector('.video-editor__meta')?.textContent).toBe(meta);
    expect(exportVideo().getAttribute('title')).toBe('Export (Control+Return)');
  });

  it.each([
    [15_000, false, 'GIF · no audio · up to 15 s · 720 px · 10 FPS · 25 MiB'],
    [15_001, true, 'GIF export is limited to 15 seconds. Trim the timeline and try again.'],
  ])('offers a GIF of %i ms: disabled %s', async (durationMs, disabled, title) => {
    const base = project();
    await open(editorClient(project({ source: { ...base.source, durationMs }, clips: [clip('a', 0, durationMs)] })));
    openMenu();
    const gif = menuItem('GIF');
    expect([(gif as HTMLButtonElement).disabled, gif.getAttribute('title')]).toEqual([disabled, title]);
    expect(screen.queryByText('Up to 15 s. Trim the timeline below 15 s to export a GIF.') !== null).toBe(disabled);
  });
});

describe('the video export', () => {
  it('ends quietly when no destination is chosen, with the focus back on the button', async () => {
    const client = editorClient(project(), { chooseExportDestination: vi.fn(() => Promise.resolve(null)) });
    await open(client);
    exportVideo().focus();
    await act(async () => fireEvent.click(exportVideo()));
    expect(client.chooseExportDestination).toHaveBeenCalledWith('Velmora edit.mp4');
    expect(client.exportProject).not.toHaveBeenCalled();
    expect([statusLine(), footerAlert()]).toEqual([null, null]);
    expect(document.activeElement).toBe(exportVideo());
  });

  it.each<[string, () => Promise<unknown>, string | null, string | null]>([
    ['completes', () => Promise.resolve('complete'), 'Exported', null],
    ['answers cancelled', () => Promise.resolve('cancelled'), 'Export cancelled. No file was written.', null],
    ['fails with a command error', () => Promise.reject(commandError), null, 'The local video editing operation could not be completed.'],
  ])('shows its result when the command %s', async (_case, answer, status, error) => {
    const client = editorClient(project(), { exportProject: vi.fn(answer) as never });
    await open(client);
    await act(async () => fireEvent.keyDown(window, { key: 'Enter', ctrlKey: true }));
    const [sessionId, , destination, operationId] = vi.mocked(client.exportProject).mock.calls[0] ?? [];
    expect([sessionId, destination]).toEqual([SESSION_ID, '/home/u/Videos/out.mp4']);
    expect(operationId).toMatch(/^[0-9a-f-]{36}$/);
    expect([statusLine(), footerAlert()]).toEqual([status, error]);
  });

  it('saves an edit before exporting it', async () => {
    const client = editorClient(project());
    await open(client);
    fireEvent.keyDown(screen.getByRole('slider', { name: 'Trim start' }), { key: 'ArrowRight' });
    await act(async () => fireEvent.click(exportVideo()));
    expect(vi.mocked(client.saveProject).mock.calls.map(([, p]) => p.revision)).toEqual([1]);
    expect(vi.mocked(client.exportProject).mock.calls[0]?.[1].revision).toBe(1);
  });

  it('cancels once for two presses of Escape and reports the failure after it as a cancel', async () => {
    const running = deferred<'complete'>();
    const client = editorClient(project(), { exportProject: vi.fn(() => running.promise) });
    await open(client);
    await act(async () => fireEvent.click(exportVideo()));
    expect(statusLine()).toBe('Exporting…');
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(client.cancelExport).toHaveBeenCalledTimes(1);
    expect(vi.mocked(client.cancelExport).mock.calls[0]?.[1]).toBe(vi.mocked(client.exportProject).mock.calls[0]?.[3]);
    expect(statusLine()).toBe('Cancelling export…');
    await act(async () => running.reject(commandError));
    expect([statusLine(), footerAlert()]).toEqual(['Export cancelled. No file was written.', null]);
  });

  it('returns to running when the cancel fails', async () => {
    const client = editorClient(project(), { exportProject: vi.fn(() => new Promise<never>(() => {})), cancelExport: vi.fn(() => Promise.reject(commandError)) });
    await open(client);
    await act(async () => fireEvent.click(exportVideo()));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Cancel export' })));
    expect(statusLine()).toBe('Exporting…');
  });

  it('waits for narration audio, and Original in the footer lets it go', async () => {
    const client = editorClient(project({ narrationAudio: { strength: 0.5 } }));
    await open(client);
    expect(exportVideo()).toHaveProperty('disabled', true);
    expect(screen.getByText(/Playback and export wait for the on-device narration audio/)).toBeTruthy();
    const before = revision();
    await act(async () => fireEvent.click(within(document.querySelector('footer')!).getByRole('button', { name: 'Original' })));
    expect(revision()).toBe(before + 1);
    expect(exportVideo()).toHaveProperty('disabled', false);
  });
});

describe('the other exports', () => {
  it('exports a GIF under its own name', async () => {
    const client = editorClient(project());
    await open(client);
    openMenu();
    await act(async () => fireEvent.click(menuItem('GIF')));
    expect(client.chooseGifExportDestination).toHaveBeenCalledWith('Velmora edit.gif');
    expect(vi.mocked(client.exportGifProject!).mock.calls[0]?.[2]).toBe('/home/u/out.gif');
    expect(statusLine()).toBe('GIF exported');
  });

  it('exports all materials into the chosen folder', async () => {
    const recording = recordingClient({
      chooseCaptureExportDirectory: vi.fn(() => Promise.resolve('/home/u/Exports')),
      exportCaptureFolder: vi.fn(() => Promise.resolve(null)),
    });
    await open(editorClient(project()), recording);
    openMenu();
    await act(async () => fireEvent.click(menuItem('All materials')));
    expect(recording.exportCaptureFolder).toHaveBeenCalledWith(SESSION_ID, '/home/u/Exports');
    expect(statusLine()).toBe('All materials exported');
  });
});

describe('the export menu from the keyboard', () => {
  it('opens on Space with the trigger kept focused, and Escape closes it onto the trigger', async () => {
    const onRequestClose = vi.fn();
    await open(editorClient(project()), recordingClient(), onRequestClose);
    const trigger = screen.getByRole('button', { name: 'More export options' });
    trigger.focus();
    fireEvent.keyDown(trigger, { key: ' ' });
    fireEvent.keyUp(trigger, { key: ' ' });
    expect(screen.getByRole('menu')).toBeTruthy();
    expect([document.activeElement, trigger.classList.contains('is-keyboard')]).toEqual([trigger, true]);
    fireEvent.keyDown(trigger, { key: 'Tab' });
    expect(trigger.classList.contains('is-keyboard')).toBe(false);
    fireEvent.keyDown(menuItem('Video'), { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(trigger);
    expect(onRequestClose).not.toHaveBeenCalled();
  });

  it.each([
    ['a held modifier', { key: 'Enter', shiftKey: true }],
    ['a repeated key', { key: ' ', repeat: true }],
  ])('ignores %s', async (_case, key) => {
    await open(editorClient(project()));
    fireEvent.keyDown(screen.getByRole('button', { name: 'More export options' }), key);
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('Escape and the tools', () => {
  it('closes the open tool onto its rail button before closing the editor', async () => {
    const onRequestClose = vi.fn();
    await open(editorClient(project()), recordingClient(), onRequestClose);
    const focus = screen.getByRole('button', { name: 'Focus' });
    fireEvent.click(focus);
    expect(document.activeElement).toBe(screen.getByRole('heading', { name: 'Auto focus' }));
    expect(screen.getByRole('button', { name: 'Close tool' }).getAttribute('title')).toBe('Close tool (Esc)');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect([screen.queryByRole('heading', { name: 'Auto focus' }), document.activeElement]).toEqual([null, focus]);
    expect(onRequestClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onRequestClose).toHaveBeenCalledTimes(1);
  });
});

describe('a tool that is no longer offered', () => {
  it('closes, and the rail takes the focus its panel held', async () => {
    const silent = project();
    const caption = {
      id: 'caption-en-1',
      kind: 'text',
      startMs: 0,
      endMs: 1000,
      text: 'hello',
      rect: { x: 0.08, y: 0.78, width: 0.84, height: 0.14 },
      color: '#FFFFFFFF',
      backgroundColor: '#000000FF',
      fontScale: 0.045,
      visible: true,
      anchor: 'canvas',
    };
    await open(editorClient({ ...silent, source: { ...silent.source, audioTracks: [] }, overlays: [caption] }));
    fireEvent.click(screen.getByRole('button', { name: 'Captions' }));
    const remove = screen.getByRole('button', { name: 'Remove captions' });
    remove.focus();
    fireEvent.click(remove);
    expect(screen.queryByRole('button', { name: 'Captions' })).toBeNull();
    expect(screen.queryByRole('heading', { level: 2 })).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Focus' }));
  });
});

describe('deleting the recording', () => {
  it.each([
    ['closes the window', () => Promise.resolve(null), null, null],
    [
      'reports a window that would not close',
      () => Promise.reject(new Error('no')),
      'Recording deleted',
      'The recording was deleted, but the editor could not close. Close this window manually.',
    ],
  ])('after confirming %s', async (_case, close, status, error) => {
    const recording = recordingClient({ closeRecordingWindow: vi.fn(close) });
    await open(editorClient(project()), recording);
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText('Delete this recording? The local MP4, edit project, and recovery data will be deleted.')).toBeTruthy();
    await act(async () => fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' })));
    expect(recording.discardRecording).toHaveBeenCalledWith(SESSION_ID);
    expect(recording.closeRecordingWindow).toHaveBeenCalledTimes(1);
    expect([statusLine(), footerAlert()]).toEqual([status, error]);
  });
});
