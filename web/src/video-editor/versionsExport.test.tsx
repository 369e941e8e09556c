import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { addVersion, ensureVersions } from './outputVersions';
import { project, SESSION_ID } from './testProject';
import type { VersionProgress, VideoEditProject } from './types';
import type { VideoEditorClient } from './videoEditorClient';
import { acceptProgress } from './versionsExport';
import VideoEditorApp from './VideoEditorApp';

describe('version export progress', () => {
  it.each([
    ['a step forward', { completed: 0, total: 3 }, { completed: 1, total: 3 }, { completed: 1, total: 3 }],
    ['the last version', { completed: 2, total: 3 }, { completed: 3, total: 3 }, { completed: 3, total: 3 }],
    ['another total', { completed: 0, total: 3 }, { completed: 1, total: 4 }, { completed: 0, total: 3 }],
    ['a step back', { completed: 2, total: 3 }, { completed: 1, total: 3 }, { completed: 2, total: 3 }],
    ['beyond the total', { completed: 0, total: 3 }, { completed: 4, total: 3 }, { completed: 0, total: 3 }],
    ['a fraction', { completed: 0, total: 3 }, { completed: 1.5, total: 3 }, { completed: 0, total: 3 }],
    ['not an object', { completed: 1, total: 3 }, null, { completed: 1, total: 3 }],
  ])('takes %s only when it fits', (_name, current, message, expected) => {
    expect(acceptProgress(current, message, 3)).toEqual(expected);
  });
});

function threeVersions(): VideoEditProject {
  let p = ensureVersions(project(), 'Current version', () => 'v1');
  p = addVersion(p, 'landscape16x9', 'Landscape', () => 'v2');
  return addVersion(p, 'portrait9x16', 'Portrait', () => 'v3');
}

type Deferred<T> = { promise: Promise<T>; resolve(value: T): void };
function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function client(stored: VideoEditProject, destination: string | null = '/out/versions') {
  const result = deferred<'complete' | 'cancelled'>();
  let progress: (p: VersionProgress) => void = () => {};
  const editor = {
    loadProject: vi.fn(() => Promise.resolve(stored)),
    saveProject: vi.fn((_id: string, p: VideoEditProject) => Promise.resolve(p)),
    loadWaveform: vi.fn(() => new Promise(() => {})),
    videoSource: (path: string) => `asset://localhost/${encodeURIComponent(path)}`,
    chooseVersionDestination: vi.fn(() => Promise.resolve(destination)),
    exportVersions: vi.fn((_s: string, _op: string, _p: VideoEditProject, _d: string, onProgress: (p: VersionProgress) => void) => {
      progress = onProgress;
      return result.promise;
    }),
    cancelVersionExport: vi.fn(() => Promise.resolve()),
  };
  return { editor: editor as unknown as VideoEditorClient, mocks: editor, result, progress: (p: VersionProgress) => act(() => progress(p)) };
}

const recordingClient = {
  recordingMarkers: () => Promise.resolve([]),
  recordingRejectedRanges: () => Promise.resolve([]),
  discardRecording: () => Promise.resolve(null),
  closeRecordingWindow: () => Promise.resolve(null),
};

async function open(editor: VideoEditorClient) {
  render(<VideoEditorApp recording={{ sessionId: SESSION_ID }} recordingClient={recordingClient} editorClient={editor} />);
  await act(async () => {});
  fireEvent.click(screen.getByRole('button', { name: 'Versions' }));
}

const exportButton = () => screen.getByRole('button', { name: 'Export all versions' });

beforeEach(() => localStorage.clear());

describe('exporting all versions', () => {
  it('counts the versions and ends with "All versions exported."', async () => {
    const c = client(threeVersions());
    await open(c.editor);
    await act(async () => fireEvent.click(exportButton()));
    expect(screen.getByText('Exporting versions: 0/3')).toBeTruthy();
    expect(c.mocks.exportVersions).toHaveBeenCalledWith(SESSION_ID, expect.any(String), expect.objectContaining({ activeOutputId: 'v3' }), '/out/versions', expect.any(Function));
    c.progress({ completed: 1, total: 3 });
    c.progress({ completed: 1, total: 4 });
    c.progress({ completed: 0, total: 3 });
    expect(screen.getByText('Exporting versions: 1/3')).toBeTruthy();
    expect(exportButton()).toHaveProperty('disabled', true);
    await act(async () => c.result.resolve('complete'));
    expect(screen.getByText('All versions exported.')).toBeTruthy();
    expect(exportButton()).toHaveProperty('disabled', false);
  });

  it('cancels once for two presses of Escape', async () => {
    const c = client(threeVersions());
    await open(c.editor);
    await act(async () => fireEvent.click(exportButton()));
    await act(async () => fireEvent.keyDown(window, { key: 'Escape' }));
    await act(async () => fireEvent.keyDown(window, { key: 'Escape' }));
    expect(c.mocks.cancelVersionExport).toHaveBeenCalledTimes(1);
    expect(screen.getByText('Cancelling version export…')).toBeTruthy();
    await act(async () => c.result.resolve('cancelled'));
    expect(screen.getByText('Version export cancelled.')).toBeTruthy();
  });

  it('reports a cancel when no folder is chosen, without exporting', async () => {
    const c = client(threeVersions(), null);
    await open(c.editor);
    await act(async () => fireEvent.click(exportButton()));
    expect(screen.getByText('Version export cancelled.')).toBeTruthy();
    expect(c.mocks.exportVersions).not.toHaveBeenCalled();
  });

  it('shows the generic sentence for a failed export', async () => {
    const c = client(threeVersions());
    c.mocks.exportVersions.mockImplementation(() => Promise.reject(new Error('native detail')));
    await open(c.editor);
    await act(async () => fireEvent.click(exportButton()));
    expect(screen.getByRole('alert').textContent).toBe('The local video editing operation could not be completed.');
  });

  it('needs two versions', async () => {
    await open(client(project()).editor);
    expect(exportButton()).toHaveProperty('disabled', true);
  });
});

describe('the output versions panel', () => {
  it('adds a portrait after creating "Current version"', async () => {
    await open(client(project()).editor);
    const picker = screen.getByRole('combobox', { name: 'Version' }) as HTMLSelectElement;
    expect([...picker.options].map((o) => o.text)).toEqual(['Current version · 1920×1080']);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Add portrait' })));
    expect([...picker.options].map((o) => o.text)).toEqual(['Current version · 1920×1080', 'Portrait · 1080×1920']);
    expect(picker.selectedOptions[0]?.text).toBe('Portrait · 1080×1920');
    expect((screen.getByRole('combobox', { name: 'Caption safe area' }) as HTMLSelectElement).value).toBe('verticalVideo');
    expect(screen.getByRole('button', { name: 'Remove version' })).toHaveProperty('disabled', false);
  });

  it('stores the name sanitised when the field loses focus', async () => {
    await open(client(threeVersions()).editor);
    const field = screen.getByRole('textbox', { name: 'Version name' });
    fireEvent.change(field, { target: { value: '   ' } });
    await act(async () => fireEvent.blur(field));
    expect(screen.getByRole('combobox', { name: 'Version' }).textContent).toContain('Output · 1080×1920');
  });
});
