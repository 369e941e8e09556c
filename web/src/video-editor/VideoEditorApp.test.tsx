import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setAvoidPointer } from './cameraComposition';
import { keepRange } from './clipEdits';
import { DRAFT_PREFIX, writeDraft } from './drafts';
import { activeVersion } from './outputVersions';
import { clip, interactionLayer, project, SESSION_ID, zoom } from './testProject';
import { useEditorSession } from './useEditorSession';
import type { VideoEditProject, VideoInteractionEvent } from './types';
import type { VideoEditorClient } from './videoEditorClient';
import VideoEditorApp from './VideoEditorApp';

const commandError = { code: 'outputFailed', message: 'native detail', recoverable: true };

function editorClient(stored: VideoEditProject, overrides: Partial<VideoEditorClient> = {}) {
  const saved: VideoEditProject[] = [];
  const client = {
    loadProject: vi.fn(() => Promise.resolve(stored)),
    saveProject: vi.fn((_id: string, p: VideoEditProject) => {
      saved.push(p);
      return Promise.resolve(p);
    }),
    loadWaveform: vi.fn(() => new Promise(() => {})),
    videoSource: (path: string) => `asset://localhost/${encodeURIComponent(path)}`,
    ...overrides,
  } as unknown as VideoEditorClient;
  return { client, saved };
}

const recordingClient = {
  recordingMarkers: () => Promise.resolve([]),
  recordingRejectedRanges: () => Promise.resolve([]),
  discardRecording: () => Promise.resolve(null),
  closeRecordingWindow: () => Promise.resolve(null),
};

async function open(client: VideoEditorClient) {
  render(<VideoEditorApp recording={{ sessionId: SESSION_ID }} recordingClient={recordingClient} editorClient={client} />);
  await act(async () => {});
}

const revision = () => Number(document.querySelector('main')?.getAttribute('data-revision'));
const trimFromStart = () => fireEvent.keyDown(screen.getByRole('slider', { name: 'Trim start' }), { key: 'ArrowRight' });

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

describe('opening the editor', () => {
  it('saves a newer draft first and continues with what the store returns', async () => {
    writeDraft(SESSION_ID, project({ revision: 7, clips: [clip('a', 0, 5000)] }));
    const { client, saved } = editorClient(project({ revision: 3 }), {
      saveProject: vi.fn((_id: string, p: VideoEditProject) => Promise.resolve({ ...p, revision: 8 })),
    });
    await open(client);
    expect(vi.mocked(client.saveProject).mock.calls.map(([, p]) => p.revision)).toEqual([7]);
    expect(saved).toEqual([]);
    expect(revision()).toBe(8);
    expect(localStorage.getItem(DRAFT_PREFIX + SESSION_ID)).toBeNull();
  });

  it('removes an older draft without saving it', async () => {
    writeDraft(SESSION_ID, project({ revision: 2 }));
    const { client } = editorClient(project({ revision: 3 }));
    await open(client);
    expect(client.saveProject).not.toHaveBeenCalled();
    expect(localStorage.getItem(DRAFT_PREFIX + SESSION_ID)).toBeNull();
  });

  it('shows the generic sentence for a command error and opens on Retry', async () => {
    const loadProject = vi.fn().mockRejectedValueOnce(commandError).mockResolvedValueOnce(project());
    const { client } = editorClient(project(), { loadProject });
    await open(client);
    expect(screen.getByRole('alert').textContent).toBe('The local video editing operation could not be completed.');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Retry' })));
    expect(screen.getByRole('slider', { name: 'Video playhead' })).toBeTruthy();
  });
});

describe('editing and saving', () => {
  it('writes the draft at once and saves 180 ms after the last change', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { client } = editorClient(project());
    await open(client);
    trimFromStart();
    expect(JSON.parse(localStorage.getItem(DRAFT_PREFIX + SESSION_ID) ?? 'null')?.project.revision).toBe(1);
    await act(async () => vi.advanceTimersByTimeAsync(179));
    expect(client.saveProject).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(vi.mocked(client.saveProject).mock.calls.map(([, p]) => [p.revision, p.clips[0]?.sourceStartMs])).toEqual([[1, 100]]);
    expect(localStorage.getItem(DRAFT_PREFIX + SESSION_ID)).toBeNull();
  });

  it('keeps revisions rising through undo and redo', async () => {
    const { client } = editorClient(project());
    await open(client);
    trimFromStart();
    trimFromStart();
    expect(revision()).toBe(2);
    fireEvent.keyDown(window, { key: 'z', ctrlKey: true });
    fireEvent.keyDown(window, { key: 'z', ctrlKey: true });
    fireEvent.keyDown(window, { key: 'Z', ctrlKey: true, shiftKey: true });
    expect(revision()).toBe(5);
  });

  it('offers Retry save after a failed autosave and keeps the edit', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const saveProject = vi.fn().mockRejectedValueOnce(commandError).mockImplementation((_id: string, p: VideoEditProject) => Promise.resolve(p));
    const { client } = editorClient(project(), { saveProject });
    await open(client);
    trimFromStart();
    await act(async () => vi.advanceTimersByTimeAsync(180));
    expect(screen.getByText('Changes could not be saved. Your edits are kept here.')).toBeTruthy();
    expect(localStorage.getItem(DRAFT_PREFIX + SESSION_ID)).not.toBeNull();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Retry save' })));
    expect(saveProject.mock.calls.map(([, p]) => p.revision)).toEqual([1, 1]);
    expect(screen.queryByText('Changes could not be saved. Your edits are kept here.')).toBeNull();
  });
});

describe('the split control', () => {
  it('splits the clip under the playhead and is off where no split fits', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { client } = editorClient(project());
    await open(client);
    const split = () => screen.getByRole('button', { name: 'Split at playhead' }) as HTMLButtonElement;
    expect(split().disabled).toBe(true);
    fireEvent.keyDown(window, { key: 'End' });
    fireEvent.keyDown(window, { key: 'ArrowLeft', shiftKey: true });
    expect(split().disabled).toBe(false);
    fireEvent.click(split());
    expect(revision()).toBe(1);
    const clips = () => vi.mocked(client.saveProject).mock.calls.at(-1)?.[1].clips.map((c) => [c.sourceStartMs, c.sourceEndMs]);
    await act(async () => vi.advanceTimersByTimeAsync(180));
    expect(clips()).toEqual([
      [0, 5000],
      [5000, 10_000],
    ]);
    expect(split().disabled).toBe(true);
  });
});

describe('the waveform', () => {
  it.each([
    ['the project source', project().source.path, true],
    ['another source', '/elsewhere/recording.mp4', false],
  ])('of a reply naming %s is drawn: %s', async (_case, sourcePath, drawn) => {
    const { client } = editorClient(project(), {
      loadWaveform: vi.fn(() => Promise.resolve({ sourcePath, sampleCount: 4, amplitudes: [1, 1, 1, 1] })),
    });
    await open(client);
    expect(client.loadWaveform).toHaveBeenCalledWith(SESSION_ID, 1024);
    expect(document.querySelector('.vt-waveform') !== null).toBe(drawn);
  });
});

describe('editor keys', () => {
  it('move the playhead by a frame, five seconds with Shift, and to either end', async () => {
    const { client } = editorClient(project());
    await open(client);
    const playhead = () => Number(screen.getByRole('slider', { name: 'Video playhead' }).getAttribute('aria-valuenow'));
    const steps: [Record<string, unknown>, number][] = [
      [{ key: 'End' }, 10_000],
      [{ key: 'ArrowLeft', shiftKey: true }, 5000],
      [{ key: 'ArrowRight' }, 5033],
      [{ key: 'ArrowLeft', ctrlKey: true }, 5033],
      [{ key: 'Home' }, 0],
      [{ key: 'ArrowLeft' }, 0],
    ];
    const seen = steps.map(([key]) => {
      fireEvent.keyDown(window, key);
      return playhead();
    });
    expect(seen).toEqual(steps.map(([, expected]) => expected));
  });
});

describe('recorded pointer data', () => {
  const layer = interactionLayer(0, 10_000);
  it.each<[string, Partial<VideoEditorClient>, VideoEditProject, boolean]>([
    ['loads', { loadInteractionEvents: () => Promise.resolve([{ kind: 'cursor', timestampMs: 0 }]) }, project({ overlays: [layer] }), false],
    ['fails to load', { loadInteractionEvents: () => Promise.reject(commandError) }, project({ overlays: [layer] }), true],
    [
      'has no cursor event for a following zoom',
      { loadInteractionEvents: () => Promise.resolve([{ kind: 'click', timestampMs: 0 }]) },
      project({ overlays: [layer, zoom('z', 0, 1000, { followCursor: true })] }),
      true,
    ],
  ])('marks the mouse data unavailable when it %s: %s', async (_case, overrides, stored, unavailable) => {
    const { client } = editorClient(stored, overrides);
    const { result } = renderHook(() => useEditorSession({ sessionId: SESSION_ID, editorClient: client, recordingClient }));
    await act(async () => {});
    expect(result.current.phase.kind).toBe('ready');
    expect(result.current.interactionUnavailable).toBe(unavailable);
  });
});

describe('camera avoidance in the edit pipeline', () => {
  const camera = { x: 0.7, y: 0.5, width: 0.25, height: 0.25 };
  const avoiding = setAvoidPointer(
    project({
      source: { ...project().source, camera: { path: `/data/recordings/${SESSION_ID}/camera.mp4`, durationMs: 10_000, widthPixels: 1280, heightPixels: 720 } },
      camera: { visible: true, rect: camera, shape: 'rounded' },
      overlays: [interactionLayer(0, 10_000)],
    }),
    true,
    'Current version',
    () => 'v1',
  );
  const clickNearCamera: VideoInteractionEvent = { kind: 'click', timestampMs: 3000, x: 0.8, y: 0.6, button: 'left', coordinateSpace: 'captureTopLeft' };

  it.each<[string, (p: VideoEditProject) => VideoEditProject, number[]]>([
    ['moves the camera away from activity the edit keeps', (p) => keepRange(p, 100, 10_000), [0, 2800]],
    ['leaves it in place once the edit cuts the activity away', (p) => keepRange(p, 0, 2500), [0]],
  ])('%s', async (_case, change, times) => {
    const { client } = editorClient(avoiding, { loadInteractionEvents: () => Promise.resolve([clickNearCamera]) });
    const { result } = renderHook(() => useEditorSession({ sessionId: SESSION_ID, editorClient: client, recordingClient }));
    await act(async () => {});
    act(() => void result.current.edit(change));
    const positions = activeVersion(result.current.project!)?.camera?.recordedPositions ?? [];
    expect(positions.map((p) => p.sourceTimeMs)).toEqual(times);
  });
});
