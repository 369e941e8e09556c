// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { readyToPlay } from './firstPlay';

function media() {
  const element = document.createElement('video');
  element.load = vi.fn(() => queueMicrotask(() => element.dispatchEvent(new Event('loadeddata'))));
  return element;
}

describe('readyToPlay', () => {
  it('loads again before the first play only, once while a load is on its way, and again after the media was emptied', async () => {
    const element = media();
    await Promise.all([readyToPlay(element), readyToPlay(element)]);
    expect(element.load).toHaveBeenCalledTimes(1);
    await readyToPlay(element);
    expect(element.load).toHaveBeenCalledTimes(1);
    element.dispatchEvent(new Event('emptied'));
    await readyToPlay(element);
    expect(element.load).toHaveBeenCalledTimes(2);
  });

  it('lets a media error through to the play that follows', async () => {
    const element = document.createElement('video');
    element.load = vi.fn(() => queueMicrotask(() => element.dispatchEvent(new Event('error'))));
    await expect(readyToPlay(element)).resolves.toBeUndefined();
  });
});
