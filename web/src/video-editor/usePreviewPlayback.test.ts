import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { clip } from './testProject';
import { outputSpans } from './timeMapping';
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
  resume() {
    return Promise.resolve();
  }
  close() {
    return Promise.resolve();
  }
}

function mount(clips = [clip('a', 0, 2_000, { volume: 1.5 }), clip('b', 2_000, 4_000, { volume: 0.5 })], tracks?: { enabled: boolean }[]) {
  const element = document.createElement('video') as HTMLVideoElement & { audioTracks?: unknown };
  element.play = vi.fn(() => Promise.resolve());
  element.pause = vi.fn();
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
      onPlayhead: () => {},
      onPlaybackError: () => {},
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
