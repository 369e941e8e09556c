// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useThumbnails } from './useThumbnails';

// The hidden decoding videos, with seeks that land when the test says so;
// `sought` lists every video's seeks by video.
let decoders: HTMLVideoElement[];
let sought: number[][];

beforeEach(() => {
  decoders = [];
  sought = [];
  const create = document.createElement.bind(document);
  vi.spyOn(document, 'createElement').mockImplementation((tag: string, options?: ElementCreationOptions) => {
    const element = create(tag, options);
    if (tag === 'video') {
      const decoder = element as HTMLVideoElement;
      const own: number[] = [];
      decoders.push(decoder);
      sought.push(own);
      let time = 0;
      Object.defineProperty(element, 'duration', { get: () => 60 });
      Object.defineProperty(element, 'currentTime', {
        get: () => time,
        set: (value: number) => {
          own.push(value);
          time = value;
        },
      });
      vi.spyOn(decoder, 'load').mockImplementation(() => {});
    }
    return element;
  });
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    return { drawImage: () => {}, canvas: { toDataURL: () => 'data:image/jpeg;base64,' } } as unknown as CanvasRenderingContext2D;
  } as unknown as typeof HTMLCanvasElement.prototype.getContext);
});

afterEach(() => vi.restoreAllMocks());

const flush = () => act(async () => {
  for (let i = 0; i < 5; i += 1) await Promise.resolve();
});
// The next frame and the task after it, when a new set of tiles starts decoding.
const nextFrame = () => act(() => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0))));

describe('filmstrip thumbnails', () => {
  it('are dealt out to two videos in turn, start no seek while held (the preview plays) and go on once released', async () => {
    const tiles = [1_000, 2_000, 3_000, 4_000].map((sourceMs, index) => ({ index, leftPx: index * 96, sourceMs }));
    const hook = renderHook(({ held }) => useThumbnails('http://media/held.mp4', tiles, true, held), { initialProps: { held: true } });
    expect(decoders).toHaveLength(2);
    act(() => decoders.forEach((video) => void video.dispatchEvent(new Event('loadedmetadata'))));
    await nextFrame();
    await flush();
    expect(sought).toEqual([[], []]);

    hook.rerender({ held: false });
    await flush();
    expect(sought).toEqual([[1], [2]]);
    // Held again while those seeks are out: they land, their tiles are drawn, and the next ones wait.
    hook.rerender({ held: true });
    act(() => decoders.forEach((video) => void video.dispatchEvent(new Event('seeked'))));
    await flush();
    expect(sought).toEqual([[1], [2]]);
    hook.rerender({ held: false });
    await flush();
    expect(sought).toEqual([[1, 3], [2, 4]]);
    hook.unmount();
  });

  it('start seeking for new tiles only after the frame that shows them', async () => {
    const at = (ms: number) => [{ index: 0, leftPx: 0, sourceMs: ms }];
    const hook = renderHook(({ tiles }) => useThumbnails('http://media/edit.mp4', tiles, true), { initialProps: { tiles: at(1_000) } });
    act(() => decoders.forEach((video) => void video.dispatchEvent(new Event('loadedmetadata'))));
    await flush();
    expect(sought).toEqual([[], []]);
    await nextFrame();
    await flush();
    expect(sought).toEqual([[1], []]);
    act(() => decoders.forEach((video) => void video.dispatchEvent(new Event('seeked'))));
    hook.rerender({ tiles: at(7_000) });
    await flush();
    expect(sought).toEqual([[1], []]);
    await nextFrame();
    await flush();
    expect(sought).toEqual([[1, 7], []]);
    hook.unmount();
  });
});
