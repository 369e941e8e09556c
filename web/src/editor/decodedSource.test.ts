// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DecodedSource } from './decodedSource';

type FakeBitmap = { from: HTMLImageElement; close: ReturnType<typeof vi.fn> };

function fakeDecoder(fail = false) {
  const made: FakeBitmap[] = [];
  vi.stubGlobal('createImageBitmap', async (from: HTMLImageElement) => {
    if (fail) throw new Error('undecodable');
    const bitmap = { from, close: vi.fn() };
    made.push(bitmap);
    return bitmap;
  });
  return made;
}

const image = () => document.createElement('img');

describe('DecodedSource', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('hands out the decoded image only for the URL it was made from, and closes one it replaces', async () => {
    const made = fakeDecoder();
    const source = new DecodedSource();
    const first = image();
    source.prepare('data:a', first);
    expect(((await source.get('data:a')) as unknown as FakeBitmap).from).toBe(first);
    // A crop's new source must never be drawn from the old decode.
    expect(await source.get('data:b')).toBeNull();
    source.prepare('data:b', image());
    expect(await source.get('data:a')).toBeNull();
    await Promise.resolve();
    expect(made.map((b) => b.close.mock.calls.length)).toEqual([1, 0]);
    source.dispose();
    await Promise.resolve();
    expect(await source.get('data:b')).toBeNull();
    expect(made[1]!.close).toHaveBeenCalledOnce();
  });

  it('answers null when the image cannot be decoded, so the shown image is drawn instead', async () => {
    fakeDecoder(true);
    const source = new DecodedSource();
    source.prepare('data:a', image());
    expect(await source.get('data:a')).toBeNull();
  });
});
