// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { clip } from './testProject';
import { outputSpans } from './timeMapping';
import type { PlaybackSample } from './playbackQuality';
import { usePreviewPlayback } from './usePreviewPlayback';

class FakeContext {
  static made: FakeContext[] = [];
  gainNode = { gain: { value: 1 }, connect: vi.fn(() => ({ connect: vi.fn() })) };
  constructor() {
    FakeContext.made.push(this);
  }
  createGain() {
    return this.gainNode;
  }
  createMediaElementSource() {
    return { connect: () => this.gainNode };
  }
  suspended = 0;
  resume() {
    return Promise.resolve();
  }
  suspend() {
    this.suspended += 1;
    return Promise.resolve();
  }
  close() {
    return Promise.resolve();
  }
}

function mount(
  clips = [clip('a', 0, 2_000, { volume: 1.5 }), clip('b', 2_000, 4_000, { volume: 0.5 })],
  tracks?: { enabled: boolean }[],
  onQuality?: (sample: PlaybackSample) => void,
  onPlayhead: (timeMs: number) => void = () => {},
) {
  const element = document.createElement('video') as HTMLVideoElement & { audioTracks?: unknown };
  element.play = vi.fn(() => Promise.resolve());
  element.pause = vi.fn();
  // A load brings the first frame back, as the engine's does.
  element.load = vi.fn(() => element.dispatchEvent(new Event('loadeddata')));
  if (tracks) Object.defineProperty(element, 'audioTracks', { value: Object.assign([...tracks], { length: tracks.length }) });
  const video = { current: element };
  const hook = renderHook(() =>
    usePreviewPlayback({
      video,
      spans: outputSpans(clips),
      clips,
      trackRoles: ['system', 'microphone'],
      playheadMs: 0,
      durationMs: 4_000,
      onPlayhead,
      onPlaybackError: () => {},
      onQuality,
    }),
  );
  act(() => hook.result.current.markReady());
  return { element, hook };
}

describe('clip audio in the preview', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    FakeContext.made = [];
  });

  it('plays a clip above full volume through a gain stage', async () => {
    vi.stubGlobal('AudioContext', FakeContext);
    const { element, hook } = mount();
    await act(() => hook.result.current.play());
    expect(FakeContext.made).toHaveLength(1);
    expect(FakeContext.made[0]!.gainNode.gain.value).toBe(1.5);
    expect(element.volume).toBe(1);
    act(() => hook.result.current.pause());
    expect(FakeContext.made[0]!.suspended).toBe(1);
  });

  it('without Web Audio plays as loud as the element allows', async () => {
    vi.stubGlobal('AudioContext', undefined);
    const { element, hook } = mount();
    await act(() => hook.result.current.play());
    expect(element.volume).toBe(1);
    expect(element.muted).toBe(false);
  });

  it('turns off the tracks of muted roles where the engine lists them', async () => {
    const tracks = [{ enabled: true }, { enabled: true }];
    const { hook } = mount([clip('a', 0, 4_000, { mutedRoles: ['microphone'] })], tracks);
    await act(() => hook.result.current.play());
    expect(tracks.map((t) => t.enabled)).toEqual([true, false]);
  });
});

describe('playback quality samples', () => {
  type Counters = { totalVideoFrames: number; droppedVideoFrames: number };
  afterEach(() => vi.restoreAllMocks());

  it.each<[string, number, Counters[] | null, number, PlaybackSample | null]>([
    ['from the engine counters', 4_000, [{ totalVideoFrames: 10, droppedVideoFrames: 1 }, { totalVideoFrames: 130, droppedVideoFrames: 6 }], 3, { durationMs: 4_000, presentedFrames: 115, droppedFrames: 5 }],
    ['from counted frames when the counters ran backwards', 2_000, [{ totalVideoFrames: 90, droppedVideoFrames: 0 }, { totalVideoFrames: 20, droppedVideoFrames: 0 }], 3, { durationMs: 2_000, presentedFrames: 3, droppedFrames: null }],
    ['from counted frames when the counters did not move', 2_000, [{ totalVideoFrames: 20, droppedVideoFrames: 2 }, { totalVideoFrames: 20, droppedVideoFrames: 2 }], 2, { durationMs: 2_000, presentedFrames: 2, droppedFrames: null }],
    ['from counted frames without counters', 1_000, null, 4, { durationMs: 1_000, presentedFrames: 4, droppedFrames: null }],
    ['not at all for a playback under a second', 999, [{ totalVideoFrames: 0, droppedVideoFrames: 0 }, { totalVideoFrames: 30, droppedVideoFrames: 0 }], 3, null],
    ['not at all for a playback over an hour', 3_600_001, null, 3, null],
    ['not at all without a shown frame', 5_000, null, 0, null],
  ])('are made %s', async (_case, elapsedMs, counters, frames, expected) => {
    const samples: PlaybackSample[] = [];
    const { element, hook } = mount([clip('a', 0, 4_000)], undefined, (sample) => samples.push(sample));
    const callbacks: (() => void)[] = [];
    Object.assign(element, { requestVideoFrameCallback: (cb: () => void) => callbacks.push(cb), cancelVideoFrameCallback: () => {} });
    if (counters) Object.assign(element, { getVideoPlaybackQuality: vi.fn().mockReturnValueOnce(counters[0]).mockReturnValueOnce(counters[1]) });
    const now = vi.spyOn(performance, 'now').mockReturnValue(1_000);
    await act(() => hook.result.current.play());
    for (let i = 0; i < frames; i += 1) act(() => callbacks.at(-1)!());
    now.mockReturnValue(1_000 + elapsedMs);
    act(() => hook.result.current.pause());
    expect(samples).toEqual(expected ? [expected] : []);
  });
});

describe('time updates', () => {
  it('hop a frame ahead of a cut, paused until the seek lands, even when no frame callback comes', async () => {
    const { element, hook } = mount([clip('a', 0, 2_000), clip('b', 4_000, 6_000)]);
    let time = 0;
    Object.defineProperty(element, 'currentTime', { get: () => time, set: (value: number) => (time = value) });
    Object.assign(element, { requestVideoFrameCallback: () => 1, cancelVideoFrameCallback: () => {} });
    await act(() => hook.result.current.play());
    time = 1.95;
    act(() => void element.dispatchEvent(new Event('timeupdate')));
    expect(time).toBe(1.95);
    // Within a frame (30 fps until frames say otherwise) of the span's end: the last kept frame is on screen.
    time = 1.975;
    act(() => void element.dispatchEvent(new Event('timeupdate')));
    expect(time).toBe(4);
    expect(element.pause).toHaveBeenCalledTimes(1);
    // Until the seek lands, the element's time says nothing about the edit.
    time = 6.01;
    act(() => void element.dispatchEvent(new Event('timeupdate')));
    expect(hook.result.current.playing).toBe(true);
    await act(async () => void element.dispatchEvent(new Event('seeked')));
    expect(element.play).toHaveBeenCalledTimes(2);
    act(() => void element.dispatchEvent(new Event('timeupdate')));
    expect(hook.result.current.playing).toBe(false);
  });
});

describe('the start of playback', () => {
  it.each([
    ['plays on from the frame shown when it is the playhead\'s', 0.004, []],
    ['seeks first when the element shows another time', 3, [0]],
  ])('%s', async (_case, shownS, seeks) => {
    const { element, hook } = mount([clip('a', 0, 4_000)]);
    let time = shownS;
    const sought: number[] = [];
    Object.defineProperty(element, 'currentTime', {
      get: () => time,
      set: (value: number) => {
        sought.push(value);
        time = value;
      },
    });
    await act(() => hook.result.current.play());
    expect(sought).toEqual(seeks);
    expect(element.play).toHaveBeenCalledTimes(1);
  });
  it('tells the playhead where a pause stopped the picture, on the output timeline', async () => {
    const reported: number[] = [];
    const { element, hook } = mount([clip('a', 1_000, 3_000, { rate: 2 })], undefined, undefined, (timeMs) => reported.push(timeMs));
    await act(() => hook.result.current.play());
    Object.defineProperty(element, 'currentTime', { value: 2.5, configurable: true });
    act(() => hook.result.current.pause());
    expect(reported.at(-1)).toBe(750);
  });

  it('loads the media again before the first play only, shows playing before the engine settles the start, and takes a pause that aborts it as none', async () => {
    const { element, hook } = mount([clip('a', 0, 4_000)]);
    const steps: string[] = [];
    let abort: (error: unknown) => void = () => {};
    element.load = vi.fn(() => {
      steps.push('load');
      element.dispatchEvent(new Event('loadeddata'));
    });
    element.play = vi.fn(() => {
      steps.push('play');
      return new Promise<void>((_settle, reject) => {
        abort = reject;
      });
    });
    element.pause = vi.fn(() => abort(new DOMException('The play() request was interrupted by a call to pause().', 'AbortError')));

    for (let round = 0; round < 2; round += 1) {
      await act(async () => {
        void hook.result.current.play();
      });
      expect(hook.result.current.playing).toBe(true);
      await act(async () => hook.result.current.pause());
      expect(hook.result.current.playing).toBe(false);
      expect(hook.result.current.status).toBe('ready');
    }
    expect(steps).toEqual(['load', 'play', 'play']);
  });
});
