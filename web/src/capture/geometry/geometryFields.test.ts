import { describe, expect, it } from 'vitest';
import { display, secondDisplay } from '../testing/context';
import { commitGeometry, geometryTexts, type GeometryField, type GeometryTexts } from './geometryFields';

const texts = (x: string, y: string, width: string, height: string): GeometryTexts => ({ x, y, width, height });
const unlocked = { on: false, ratio: 1 };

describe('commitGeometry', () => {
  it.each<[string, GeometryTexts, GeometryField, 'pixels' | 'points', { on: boolean; ratio: number }, object | null]>([
    ['W = 101 pixels at scale 2 is 50.5 points', texts('20', '20', '101', '60'), 'width', 'pixels', unlocked, { x: 10, y: 10, width: 50.5, height: 30 }],
    ['W = 0 is refused', texts('20', '20', '0', '60'), 'width', 'pixels', unlocked, null],
    ['a locked 16:9 region: W = 1600 sets H = 900', texts('0', '0', '1600', '10'), 'width', 'pixels', { on: true, ratio: 16 / 9 }, { x: 0, y: 0, width: 800, height: 450 }],
    ['a locked region: H sets W', texts('0', '0', '10', '90'), 'height', 'points', { on: true, ratio: 2 }, { x: 0, y: 0, width: 180, height: 90 }],
    ['points are put on the pixel grid', texts('0.3', '0', '10.2', '10'), 'x', 'points', unlocked, { x: 0.5, y: 0, width: 10, height: 10 }],
    ['an empty X reads as 0', texts('', '4', '10', '10'), 'x', 'points', unlocked, { x: 0, y: 4, width: 10, height: 10 }],
    ['text that is no number is refused', texts('a', '4', '10', '10'), 'x', 'points', unlocked, null],
    ['a region reaching past the right edge is refused', texts('1431', '0', '10', '10'), 'x', 'points', unlocked, null],
    ['a region ending on the edge is kept', texts('1430', '0', '10', '10'), 'x', 'points', unlocked, { x: 1430, y: 0, width: 10, height: 10 }],
    ['a negative Y is refused', texts('0', '-1', '10', '10'), 'y', 'points', unlocked, null],
  ])('%s', (_name, fields, committed, unit, lock, expected) => {
    expect(commitGeometry(fields, committed, display, unit, lock)).toEqual(expected);
  });

  it('adds the display origin', () => {
    expect(commitGeometry(texts('10', '20', '30', '40'), 'x', secondDisplay, 'pixels', unlocked)).toEqual({
      x: 1450,
      y: 20,
      width: 30,
      height: 40,
    });
  });
});

it('shows a region in pixels on the grid or in points as it is', () => {
  const rect = { x: 10.25, y: 5, width: 50.5, height: 20 };
  expect(geometryTexts(rect, display, 'pixels')).toEqual(texts('20', '10', '102', '40'));
  expect(geometryTexts(rect, display, 'points')).toEqual(texts('10.25', '5', '50.5', '20'));
});
