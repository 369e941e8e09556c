import { describe, expect, it } from 'vitest';
import type { ColorFormat } from '../../annotations/color';
import { loupePosition, nextColorFormat, nextZoom } from './loupeRules';

const frame = { width: 1440, height: 900 };
const size = { width: 240, height: 304 };

describe('loupePosition', () => {
  it.each([
    ['beside the pointer, below right', { x: 100, y: 100 }, { x: 122, y: 122 }],
    ['10 points from the right edge: to the left', { x: 1430, y: 100 }, { x: 1168, y: 122 }],
    ['near the bottom: above', { x: 100, y: 880 }, { x: 122, y: 554 }],
    ['in the top left corner it keeps the 12-point margin', { x: 0, y: 0 }, { x: 22, y: 22 }],
  ])('%s', (_name, pointer, expected) => {
    expect(loupePosition(pointer, frame, size)).toEqual(expected);
  });

  it('keeps the margin on a display narrower than the loupe', () => {
    expect(loupePosition({ x: 50, y: 50 }, { width: 200, height: 200 }, size)).toEqual({ x: 12, y: 12 });
  });
});

describe('zoom by wheel', () => {
  it.each([
    [16, -1, 16],
    [8, 1, 6],
    [8, -1, 10],
    [4, 1, 4],
    [7, -1, 8],
    [9, 0, 8],
    [14, -1, 16],
  ])('zoom %s with delta %s becomes %s', (zoom, delta, expected) => {
    expect(nextZoom(zoom, delta)).toBe(expected);
  });
});

it('pressing "f" six times returns to HEX', () => {
  const seen: ColorFormat[] = [];
  let format: ColorFormat = 'hex';
  for (let i = 0; i < 6; i += 1) {
    format = nextColorFormat(format);
    seen.push(format);
  }
  expect(seen).toEqual(['rgb', 'hsl', 'css', 'swiftui', 'nscolor', 'hex']);
});
