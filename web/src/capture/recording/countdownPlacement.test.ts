import { describe, expect, it } from 'vitest';
import { centredOn } from './countdownPlacement';

describe('centredOn', () => {
  const page = { width: 1920, height: 1080 };
  const countdown = { width: 320, height: 90 };
  it.each([
    ['centred on a region in the page', { x: 800, y: 300, width: 400, height: 300 }, { x: 840, y: 405 }],
    ['kept inside the page by a region at its left edge', { x: 0, y: 500, width: 100, height: 100 }, { x: 8, y: 505 }],
    ['kept inside the page by a region at its bottom right corner', { x: 1800, y: 1000, width: 120, height: 80 }, { x: 1592, y: 982 }],
  ])('%s', (_name, rect, expected) => {
    expect(centredOn(rect, countdown, page)).toEqual(expected);
  });

  it('puts a box larger than the page at its top left margin', () => {
    expect(centredOn({ x: 0, y: 0, width: 100, height: 50 }, { width: 400, height: 200 }, { width: 300, height: 100 })).toEqual({ x: 8, y: 8 });
  });
});
