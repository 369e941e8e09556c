import { afterEach, describe, expect, it, vi } from 'vitest';
import { CameraPreviewSession, type OpenStream } from './cameraPreviewSession';

type FakeTrack = { readyState: 'live' | 'ended'; stop: () => void };

function fakeStream(video = true) {
  const track: FakeTrack = { readyState: 'live', stop: vi.fn(() => (track.readyState = 'ended')) };
  const tracks = video ? [track] : [];
  const stream = { getTracks: () => tracks, getVideoTracks: () => tracks } as unknown as MediaStream;
  return { stream, track };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((res) => (resolve = res));
  return { promise, resolve };
}

afterEach(() => vi.useRealTimers());

describe('CameraPreviewSession', () => {
  it('serves one stream to every preview of the same camera and reopens after it ended', async () => {
    const session = new CameraPreviewSession();
    session.configure(true, 'cam-1');
    const first = fakeStream();
    const open = vi.fn<OpenStream>(async () => first.stream);
    const [a, b] = await Promise.all([session.open(open, 'Cam', 'cam-1'), session.open(open, 'Cam', 'cam-1')]);
    expect(a).toBe(b);
    expect(open).toHaveBeenCalledOnce();
    first.track.stop();
    open.mockResolvedValueOnce(fakeStream().stream);
    await session.open(open, 'Cam', 'cam-1');
    expect(open).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['while inactive', false, true],
    ['a stream without video', true, false],
  ])('refuses %s', async (_name, active, video) => {
    const session = new CameraPreviewSession();
    session.configure(active, null);
    const opened = fakeStream(video);
    await expect(session.open(async () => opened.stream, 'Cam', null)).rejects.toMatchObject({ code: 'cameraUnavailable' });
  });

  it('stops a stream that arrives after the session became inactive', async () => {
    const session = new CameraPreviewSession();
    session.configure(true, null);
    const late = deferred<MediaStream>();
    const opening = session.open(() => late.promise, 'Cam', null);
    session.configure(false, null);
    const arrived = fakeStream();
    late.resolve(arrived.stream);
    await expect(opening).rejects.toMatchObject({ code: 'cameraUnavailable' });
    expect(arrived.track.stop).toHaveBeenCalled();
  });

  it('switching cameras stops the open stream', async () => {
    const session = new CameraPreviewSession();
    session.configure(true, 'cam-1');
    const first = fakeStream();
    await session.open(async () => first.stream, 'Cam', 'cam-1');
    session.configure(true, 'cam-2');
    expect(first.track.stop).toHaveBeenCalled();
  });

  it('releases for a recording once every input stopped, and fails after 1.5 s otherwise', async () => {
    vi.useFakeTimers();
    const session = new CameraPreviewSession();
    session.configure(true, null);
    const stream = fakeStream();
    await session.open(async () => stream.stream, 'Cam', null);
    const microphone = deferred<void>();
    session.waitForRelease(microphone.promise);
    const release = session.releaseForRecording();
    const outcome = release.then(() => 'released', (error: { code: string }) => error.code);
    expect(stream.track.stop).toHaveBeenCalled();
    expect(session.isActive()).toBe(false);
    await vi.advanceTimersByTimeAsync(1_500);
    expect(await outcome).toBe('recordingPreviewBusy');

    microphone.resolve();
    await vi.advanceTimersByTimeAsync(0);
    await expect(session.releaseForRecording()).resolves.toBeUndefined();
  });
});
