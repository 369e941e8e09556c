import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clip, project, SESSION_ID } from './testProject';
import type { EditorPlaybackSample } from '../shared/clients';
import { ensureVersions, updateActiveVersion } from './outputVersions';
import type { VideoEditProject } from './types';
import type { VideoEditorClient } from './videoEditorClient';
import VideoEditorApp from './VideoEditorApp';

function editorClient(stored: VideoEditProject): VideoEditorClient {
  return {
    loadProject: vi.fn(() => Promise.resolve(stored)),
    saveProject: vi.fn((_id: string, p: VideoEditProject) => Promise.resolve(p)),
    loadWaveform: vi.fn(() => new Promise(() => {})),
    videoSource: (path: string) => `asset://localhost/${encodeURIComponent(path)}`,
  } as unknown as VideoEditorClient;
}

const recordingClient = {
  recordingMarkers: () => Promise.resolve([]),
  recordingRejectedRanges: () => Promise.resolve([]),
  discardRecording: () => Promise.resolve(null),
  closeRecordingWindow: () => Promise.resolve(null),
};

let play: ReturnType<typeof vi.fn>;

async function openReady() {
  render(<VideoEditorApp recording={{ sessionId: SESSION_ID }} recordingClient={recordingClient} editorClient={editorClient(project())} />);
  await act(async () => {});
  const video = screen.getByLabelText('Video preview') as HTMLVideoElement;
  play = vi.fn(() => Promise.resolve());
  video.play = play as unknown as () => Promise<void>;
  video.pause = vi.fn();
  // A load brings the first frame back, as the engine's does.
  video.load = vi.fn(() => fireEvent.loadedData(video));
  fireEvent.loadedData(video);
  return video;
}

const playButton = () => screen.getByRole('button', { name: /preview$/ });

beforeEach(() => localStorage.clear());

describe('the preview transport', () => {
  it('shows loading until the media is ready, then the time and an enabled play button', async () => {
    render(<VideoEditorApp recording={{ sessionId: SESSION_ID }} recordingClient={recordingClient} editorClient={editorClient(project())} />);
    await act(async () => {});
    expect(screen.getByText('Loading preview…')).toBeTruthy();
    expect(playButton()).toHaveProperty('disabled', true);
    fireEvent.loadedData(screen.getByLabelText('Video preview'));
    expect(screen.queryByText('Loading preview…')).toBeNull();
    expect(screen.getByText('00:00.0 / 00:10.0')).toBeTruthy();
    expect(playButton().textContent).toBe('Play preview');
  });

  it('plays on Space, and Escape stops it first', async () => {
    await openReady();
    await act(async () => fireEvent.keyDown(window, { key: ' ' }));
    expect(play).toHaveBeenCalledTimes(1);
    expect(playButton().textContent).toBe('Pause preview');
    await act(async () => fireEvent.keyDown(window, { key: 'Escape' }));
    expect(playButton().textContent).toBe('Play preview');
  });

  it.each<[string, () => void]>([
    ['an editor key', () => fireEvent.keyDown(window, { key: 'ArrowRight' })],
    ['the playhead control', () => fireEvent.keyDown(screen.getByRole('slider', { name: 'Video playhead' }), { key: 'ArrowRight' })],
  ])('stops playing on a seek from %s', async (_case, seekNow) => {
    await openReady();
    await act(async () => fireEvent.click(playButton()));
    expect(playButton().textContent).toBe('Pause preview');
    await act(async () => seekNow());
    expect(playButton().textContent).toBe('Play preview');
  });

  it.each([
    ['a repeated key', { repeat: true }],
    ['a held modifier', { ctrlKey: true }],
    ['text being composed', { isComposing: true }],
  ])('ignores Space for %s', async (_name, extra) => {
    await openReady();
    await act(async () => fireEvent.keyDown(window, { key: ' ', ...extra }));
    expect(play).not.toHaveBeenCalled();
  });

  it('ignores Space while a menu or dialog is open, even with the focus outside it', async () => {
    await openReady();
    const menu = document.body.appendChild(document.createElement('div'));
    menu.setAttribute('role', 'menu');
    await act(async () => fireEvent.keyDown(window, { key: ' ' }));
    menu.remove();
    expect(play).not.toHaveBeenCalled();
  });

  it('ignores Space on a focused control', async () => {
    await openReady();
    await act(async () => fireEvent.keyDown(screen.getByRole('button', { name: 'Delete' }), { key: ' ' }));
    expect(play).not.toHaveBeenCalled();
  });

  it('reports a refused start as a playback error', async () => {
    const video = await openReady();
    video.play = vi.fn(() => Promise.reject(new Error('NotAllowedError')));
    await act(async () => fireEvent.click(playButton()));
    expect(screen.getByText('Preview could not be played. Confirm the recording is still available, then try again.')).toBeTruthy();
    expect(playButton().textContent).toBe('Play preview');
  });

  it('offers Retry after a media error and keeps the transport off until the media returns', async () => {
    const video = await openReady();
    fireEvent.error(video);
    expect(screen.getByText('Preview unavailable. The recording is safe; reload the local preview to try again.')).toBeTruthy();
    expect(playButton()).toHaveProperty('disabled', true);
    // The media comes back only when the test says so.
    video.load = vi.fn();
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(video.load).toHaveBeenCalled();
    expect(screen.getByText('Loading preview…')).toBeTruthy();
    fireEvent.loadedData(video);
    expect(playButton()).toHaveProperty('disabled', false);
  });
});

describe('the camera in the preview', () => {
  it('follows its recorded positions at the source time and shows mirrored', async () => {
    const withCamera = project({
      source: { ...project().source, camera: { path: `/data/recordings/${SESSION_ID}/camera.mp4`, durationMs: 10_000, widthPixels: 1280, heightPixels: 720 } },
      camera: {
        visible: true,
        rect: { x: 0.5, y: 0.5, width: 0.2, height: 0.2 },
        shape: 'circle',
        mirrored: true,
        recordedPositions: [
          { sourceTimeMs: 0, rect: { x: 0.7, y: 0.7, width: 0.25, height: 0.25 } },
          { sourceTimeMs: 4200, rect: { x: 0.03, y: 0.7, width: 0.25, height: 0.25 } },
        ],
      },
    });
    render(<VideoEditorApp recording={{ sessionId: SESSION_ID }} recordingClient={recordingClient} editorClient={editorClient(withCamera)} />);
    await act(async () => {});
    const camera = () => screen.getByTestId('preview-camera');
    expect(camera().style.left).toBe('70%');
    expect((camera().firstElementChild as HTMLElement).style.transform).toBe('scaleX(-1)');
    await act(async () => fireEvent.keyDown(window, { key: 'End' }));
    expect(camera().style.left).toBe('3%');
  });

  it.each([
    ['a drag moves it', 'preview-camera', { x: 0.2, y: 0.15, width: 0.3, height: 0.3 }],
    ['the lower-right corner resizes it', 'preview-camera-resize', { x: 0.1, y: 0.1, width: 0.4, height: 0.35 }],
  ])('%s on release', async (_name, handle, rect) => {
    const withCamera = project({
      source: { ...project().source, camera: { path: `/data/recordings/${SESSION_ID}/camera.mp4`, durationMs: 10_000, widthPixels: 1280, heightPixels: 720 } },
      camera: { visible: true, rect: { x: 0.1, y: 0.1, width: 0.3, height: 0.3 }, shape: 'rectangle', recordedPositions: [{ sourceTimeMs: 0, rect: { x: 0.1, y: 0.1, width: 0.3, height: 0.3 } }] },
    });
    const client = editorClient(withCamera);
    render(<VideoEditorApp recording={{ sessionId: SESSION_ID }} recordingClient={recordingClient} editorClient={client} />);
    await act(async () => {});
    const content = screen.getByTestId('preview-content');
    content.getBoundingClientRect = () => ({ x: 0, y: 0, left: 0, top: 0, width: 1000, height: 500, right: 1000, bottom: 500, toJSON: () => ({}) });
    const target = screen.getByTestId(handle);
    fireEvent.pointerDown(target, { clientX: 100, clientY: 100, pointerId: 1 });
    fireEvent.pointerMove(target, { clientX: 200, clientY: 125, pointerId: 1 });
    await act(async () => fireEvent.pointerUp(target, { clientX: 200, clientY: 125, pointerId: 1 }));
    const revision = Number(document.querySelector('main')?.getAttribute('data-revision'));
    expect(revision).toBe(1);
    const style = screen.getByTestId('preview-camera').style;
    expect([style.left, style.top, style.width, style.height].map((v) => Math.round(parseFloat(v) * 10) / 1000)).toEqual([rect.x, rect.y, rect.width, rect.height]);
  });

  it('puts the camera back when Escape cancels a drag', async () => {
    const withCamera = project({
      source: { ...project().source, camera: { path: `/data/recordings/${SESSION_ID}/camera.mp4`, durationMs: 10_000, widthPixels: 1280, heightPixels: 720 } },
      camera: { visible: true, rect: { x: 0.1, y: 0.1, width: 0.3, height: 0.3 }, shape: 'rectangle' },
    });
    render(<VideoEditorApp recording={{ sessionId: SESSION_ID }} recordingClient={recordingClient} editorClient={editorClient(withCamera)} />);
    await act(async () => {});
    screen.getByTestId('preview-content').getBoundingClientRect = () => ({ x: 0, y: 0, left: 0, top: 0, width: 1000, height: 500, right: 1000, bottom: 500, toJSON: () => ({}) });
    const target = screen.getByTestId('preview-camera');
    fireEvent.pointerDown(target, { clientX: 100, clientY: 100, pointerId: 1 });
    fireEvent.pointerMove(target, { clientX: 300, clientY: 100, pointerId: 1 });
    await act(async () => fireEvent.keyDown(window, { key: 'Escape' }));
    await act(async () => fireEvent.pointerUp(target, { clientX: 300, clientY: 100, pointerId: 1 }));
    expect(target.style.left).toBe('10%');
    expect(Number(document.querySelector('main')?.getAttribute('data-revision'))).toBe(0);
  });
});

/** A media element that reports a 1280×720 frame at a settable time. */
async function openWithMedia(stored: VideoEditProject, diagnosticsClient?: { recordEditorPlayback(sample: EditorPlaybackSample): Promise<unknown> }) {
  render(
    <VideoEditorApp recording={{ sessionId: SESSION_ID }} recordingClient={recordingClient} editorClient={editorClient(stored)} diagnosticsClient={diagnosticsClient} />,
  );
  await act(async () => {});
  const video = screen.getByLabelText('Video preview') as HTMLVideoElement;
  let time = 0;
  Object.defineProperties(video, {
    readyState: { value: 4 },
    videoWidth: { value: 1280 },
    videoHeight: { value: 720 },
    seeking: { value: false },
    currentTime: { get: () => time, set: (value: number) => (time = value) },
  });
  video.play = vi.fn(() => Promise.resolve());
  video.pause = vi.fn();
  video.load = vi.fn(() => fireEvent.loadedData(video));
  return video;
}

/** jsdom has no 2D canvas; the poster only needs one to draw into. */
function stubCanvas() {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({ drawImage: vi.fn() } as unknown as CanvasRenderingContext2D);
  return vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockReturnValue('data:image/jpeg;base64,UE9TVEVS');
}

describe('the poster', () => {
  let toDataURL: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    toDataURL = stubCanvas();
  });
  afterEach(() => vi.restoreAllMocks());
  const poster = () => screen.queryByTestId('preview-poster') as HTMLImageElement | null;

  it('is the first paused frame, taken once per source and gone once playback starts', async () => {
    const video = await openWithMedia(project());
    fireEvent.loadedData(video);
    expect(poster()?.getAttribute('src')).toBe('data:image/jpeg;base64,UE9TVEVS');
    expect(toDataURL).toHaveBeenCalledWith('image/jpeg', 0.82);
    await act(async () => fireEvent.click(playButton()));
    expect(poster()).toBeNull();
    await act(async () => fireEvent.click(playButton()));
    fireEvent.loadedData(video);
    expect(poster()).toBeNull();
    expect(toDataURL).toHaveBeenCalledTimes(1);
  });

  it('waits for the seek to the first clip instead of showing a cut frame', async () => {
    const video = await openWithMedia(project({ clips: [clip('a', 2_000, 10_000)] }));
    fireEvent.loadedData(video);
    expect(poster()).toBeNull();
    expect(video.currentTime).toBe(2);
    fireEvent.seeked(video);
    expect(poster()).not.toBeNull();
  });

  it.each<[string, () => void]>([
    ['the playhead leaves the start', () => fireEvent.keyDown(window, { key: 'ArrowRight' })],
    ['a trim moves the first frame', () => fireEvent.keyDown(screen.getByRole('slider', { name: 'Trim start' }), { key: 'ArrowRight' })],
  ])('goes when %s', async (_case, change) => {
    const video = await openWithMedia(project());
    fireEvent.loadedData(video);
    expect(poster()).not.toBeNull();
    await act(async () => change());
    expect(poster()).toBeNull();
  });
});

describe('the paused picture', () => {
  beforeEach(() => void stubCanvas());
  afterEach(() => vi.restoreAllMocks());
  const frameOut = () => act(() => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0))));

  it('follows a moved playhead at once, and an edit or its undo once the frame showing it is out', async () => {
    const video = await openWithMedia(project());
    fireEvent.loadedData(video);
    await act(async () => fireEvent.keyDown(window, { key: 'ArrowRight' }));
    expect(video.currentTime).toBe(0.033);
    // The trim keeps [100, end]: the playhead goes to 0, which is now source 100 ms.
    await act(async () => fireEvent.keyDown(screen.getByRole('slider', { name: 'Trim start' }), { key: 'ArrowRight' }));
    expect(video.currentTime).toBe(0.033);
    await frameOut();
    expect(video.currentTime).toBe(0.1);
    await act(async () => fireEvent.keyDown(window, { key: 'z', ctrlKey: true }));
    expect(video.currentTime).toBe(0.1);
    await frameOut();
    expect(video.currentTime).toBe(0);
  });

  it('drops the seek of an edit when playback starts before it', async () => {
    const video = await openWithMedia(project());
    fireEvent.loadedData(video);
    await act(async () => fireEvent.keyDown(screen.getByRole('slider', { name: 'Trim start' }), { key: 'ArrowRight' }));
    await act(async () => fireEvent.click(playButton()));
    // Playback seeks to the playhead itself; nothing seeks it back after the frame.
    expect(video.currentTime).toBe(0.1);
    video.currentTime = 0.5;
    await frameOut();
    expect(video.currentTime).toBe(0.5);
  });
});

describe('playback quality', () => {
  beforeEach(() => void stubCanvas());
  afterEach(() => vi.restoreAllMocks());

  it('is sent to the diagnostics when playback stops', async () => {
    const diagnostics = { recordEditorPlayback: vi.fn((_sample: EditorPlaybackSample) => Promise.reject(new Error('refused'))) };
    const video = await openWithMedia(project(), diagnostics);
    Object.assign(video, {
      getVideoPlaybackQuality: vi.fn().mockReturnValueOnce({ totalVideoFrames: 0, droppedVideoFrames: 0 }).mockReturnValue({ totalVideoFrames: 62, droppedVideoFrames: 2 }),
    });
    fireEvent.loadedData(video);
    const now = vi.spyOn(performance, 'now').mockReturnValue(500);
    await act(async () => fireEvent.click(playButton()));
    now.mockReturnValue(2_500);
    await act(async () => fireEvent.click(playButton()));
    expect(diagnostics.recordEditorPlayback).toHaveBeenCalledWith({ durationMs: 2_000, presentedFrames: 60, droppedFrames: 2 });
    expect(playButton().textContent).toBe('Play preview');
  });
});

describe('the blurred background', () => {
  beforeEach(() => void stubCanvas());
  afterEach(() => vi.restoreAllMocks());
  const blurred = () => {
    const start = ensureVersions(project(), 'Current version', () => 'v1');
    return updateActiveVersion(
      start,
      (v) => ({ ...v, canvas: { ...v.canvas, preset: 'custom', widthPixels: 1080, heightPixels: 1920, background: { ...v.canvas.background, kind: 'blur' } } }),
      'Current version',
    );
  };

  it.each([
    ['is put back on the main picture beyond 80 ms of drift', 0.3, 0.033],
    ['is left alone within 80 ms', 0.08, 0.08],
  ])('%s', async (_case, backdropTime, expected) => {
    const video = await openWithMedia(blurred());
    const backdrop = screen.getByTestId('preview-backdrop') as HTMLVideoElement;
    expect(backdrop.getAttribute('src')).toBe(video.getAttribute('src'));
    let time = backdropTime;
    Object.defineProperties(backdrop, { readyState: { value: 4 }, currentTime: { get: () => time, set: (value: number) => (time = value) } });
    fireEvent.loadedData(video);
    await act(async () => fireEvent.keyDown(window, { key: 'ArrowRight' }));
    expect(backdrop.currentTime).toBe(expected);
  });
});
