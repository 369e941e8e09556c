import { describe, expect, it } from 'vitest';
import { besideAnchor, clampPanel } from './panelPlacement';

const view = { width: 1440, height: 900 };
const panel = { width: 400, height: 600 };

describe('besideAnchor', () => {
  it.each([
    ['right of the selection when there is room', { x: 100, y: 100, width: 500, height: 300 }, { x: 612, y: 12 }],
    ['left of it when only the left has room', { x: 800, y: 100, width: 500, height: 300 }, { x: 388, y: 12 }],
    ['at the right edge when neither side has room', { x: 300, y: 0, width: 900, height: 900 }, { x: 1028, y: 12 }],
    ['centred without a selection', null, { x: 520, y: 12 }],
  ])('%s', (_name, anchor, expected) => {
    expect(besideAnchor(anchor, panel, view)).toEqual(expected);
  });
});

describe('clampPanel', () => {
  it.each([
    ['inside stays', { x: 100, y: 100 }, { x: 100, y: 100 }],
    ['past the bottom right', { x: 5000, y: 5000 }, { x: 1032, y: 292 }],
    ['past the top left', { x: -50, y: -50 }, { x: 8, y: 8 }],
  ])('%s', (_name, point, expected) => {
    expect(clampPanel(point, panel, view)).toEqual(expected);
  });
});
