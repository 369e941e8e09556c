import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useThumbnails } from './useThumbnails';

// The hidden decoding video, with seeks that land when the test says so.
let decoder: HTMLVideoElement;
let sought: number[];

beforeEach(() => {
  sought = [];
  const create = document.createElement.bind(document);
  vi.spyOn(document, 'createElement').mockImplementation((tag: string, options?: ElementCreationOptions) => {
    const element = create(tag, options);
    if (tag === 'video') {
      decoder = element as HTMLVideoElement;
      let time = 0;
      Object.defineProperty(element, 'duration', { get: () => 60 });
      Object.defineProperty(element, 'currentTime', {
        get: () => time,
        set: (value: number) => {
          sought.push(value);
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

describe('filmstrip thumbnails', () => {
  it('start no seek while held (the preview plays) and go on once released', async () => {
    const tiles = [1_000, 2_000, 3_000].map((sourceMs, index) => ({ index, leftPx: index * 96, sourceMs }));
    const hook = renderHook(({ held }) => useThumbnails('http://media/held.mp4', tiles, true, held), { initialProps: { held: true } });
    act(() => void decoder.dispatchEvent(new Event('loadedmetadata')));
    await flush();
    expect(sought).toEqual([]);

    hook.rerender({ held: false });
    await flush();
    expect(sought).toEqual([1]);
    // Held again while that seek is out: it lands, its tile is drawn, and the next waits.
    hook.rerender({ held: true });
    act(() => void decoder.dispatchEvent(new Event('seeked')));
    await flush();
    expect(sought).toEqual([1]);
    hook.rerender({ held: false });
    await flush();
    expect(sought).toEqual([1, 2]);
    hook.unmount();
  });
});
