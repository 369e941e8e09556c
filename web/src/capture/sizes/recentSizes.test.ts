// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { pushRecentSize, readRecentSizes, RECENT_SIZES_KEY } from './recentSizes';

const size = (n: number) => ({ width: n, height: n + 1 });

describe('recent sizes', () => {
  beforeEach(() => localStorage.clear());

  it('keeps six, most recent first, without duplicates', () => {
    for (const n of [1, 2, 3, 4, 5, 6, 7]) pushRecentSize(size(n));
    expect(readRecentSizes()).toEqual([7, 6, 5, 4, 3, 2].map(size));
    expect(pushRecentSize(size(4))).toEqual([4, 7, 6, 5, 3, 2].map(size));
  });

  it('ignores an invalid size and returns the current list', () => {
    pushRecentSize(size(1));
    expect(pushRecentSize({ width: 0, height: 5 })).toEqual([size(1)]);
    expect(pushRecentSize({ width: 1.5, height: 5 })).toEqual([size(1)]);
  });

  it.each([
    ['seven entries', JSON.stringify([1, 2, 3, 4, 5, 6, 7].map(size)), []],
    ['unreadable JSON', '[{', []],
    ['an object', '{"width":1,"height":2}', []],
    ['a text over 4,096 characters', JSON.stringify([size(1)]) + ' '.repeat(4096), []],
    [
      'bad and repeated entries',
      JSON.stringify([{ width: 0, height: 5 }, { width: 3, height: 4, extra: true }, { width: 3, height: 4 }, { width: 65537, height: 1 }]),
      [{ width: 3, height: 4 }],
    ],
  ])('reads %s', (_name, stored, expected) => {
    localStorage.setItem(RECENT_SIZES_KEY, stored);
    expect(readRecentSizes()).toEqual(expected);
  });

  it('survives a storage that refuses writes', () => {
    const refusing = {
      getItem: () => null,
      setItem: () => {
        throw new DOMException('full', 'QuotaExceededError');
      },
    } as unknown as Storage;
    expect(pushRecentSize(size(2), refusing)).toEqual([size(2)]);
  });
});
