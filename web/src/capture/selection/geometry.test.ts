import { describe, expect, it } from 'vitest';
import { makeElement, makeWindow } from '../testing/context';
import type { Rect } from '../types';
import {
  clipRect,
  frontmostWindow,
  isWindowEligible,
  keepInside,
  movedPastThreshold,
  uiElementAtPoint,
  windowAtPoint,
} from './geometry';

const bounds: Rect = { x: 0, y: 0, width: 1440, height: 900 };

describe('isWindowEligible', () => {
  it.each([
    ['an ordinary window', {}, true],
    ['a window of another display', { displayId: 'side' }, false],
    ['a window off screen', { isOnScreen: false }, false],
    ['layer 25', { layer: 25 }, false],
    ['layer 20', { layer: 20 }, false],
    ['a fractional layer', { layer: 3.5 }, false],
    ['a negative layer', { layer: -1 }, false],
    ['a 6 x 6 window at layer 0', { framePoints: { x: 0, y: 0, width: 6, height: 6 } }, true],
    ['a 6 x 6 window at layer 3', { layer: 3, framePoints: { x: 0, y: 0, width: 6, height: 6 } }, false],
    ['an 8 x 8 window at layer 3', { layer: 3, framePoints: { x: 0, y: 0, width: 8, height: 8 } }, true],
    ['a window of zero width', { framePoints: { x: 0, y: 0, width: 0, height: 50 } }, false],
    ['a window with a NaN origin', { framePoints: { x: Number.NaN, y: 0, width: 50, height: 50 } }, false],
  ])('%s', (_name, patch, expected) => {
    expect(isWindowEligible(makeWindow('w', patch), 'main')).toBe(expected);
  });
});

describe('hit testing', () => {
  const low = makeWindow('low', { zIndex: 1 });
  const high = makeWindow('high', { zIndex: 4 });
  const panel = makeWindow('panel', { zIndex: 0, layer: 25 });

  it.each([
    ['the lower zIndex wins', { x: 200, y: 200 }, 'low'],
    ['the left and top edges belong to the window', { x: 100, y: 100 }, 'low'],
    ['the right edge does not', { x: 500, y: 200 }, null],
    ['the bottom edge does not', { x: 200, y: 400 }, null],
  ])('windowAtPoint: %s', (_name, point, expected) => {
    expect(windowAtPoint(point, [high, panel, low], 'main')?.id ?? null).toBe(expected);
  });

  it('frontmostWindow skips ineligible windows and keeps the first on a tie', () => {
    const tie = makeWindow('tie', { zIndex: 1 });
    expect(frontmostWindow([panel, high, low, tie])?.id).toBe('low');
    expect(frontmostWindow([panel])).toBeNull();
  });

  it('uiElementAtPoint ranks web elements over menu bar items over other kinds, then zIndex', () => {
    const menuItem = makeElement('item', { kind: 'menuBarItem', zIndex: 0 });
    const web = makeElement('web', { kind: 'webElement', zIndex: 9 });
    const other = makeElement('other', { kind: 'button', zIndex: 0 });
    const webFront = makeElement('webFront', { kind: 'webElement', zIndex: 2 });
    const empty = makeElement('empty', { kind: 'webElement', zIndex: 0, framePoints: { x: 120, y: 120, width: 0, height: 30 } });
    const point = { x: 150, y: 130 };
    expect(uiElementAtPoint(point, [other, menuItem, web, empty], 'main')?.id).toBe('web');
    expect(uiElementAtPoint(point, [other, menuItem], 'main')?.id).toBe('item');
    expect(uiElementAtPoint(point, [web, webFront], 'main')?.id).toBe('webFront');
    expect(uiElementAtPoint(point, [web], 'side')).toBeNull();
  });
});

describe('rectangles', () => {
  it.each([
    ['inside', { x: 10, y: 10, width: 20, height: 20 }, { x: 10, y: 10, width: 20, height: 20 }],
    ['over the left and top edges', { x: -50, y: -10, width: 100, height: 30 }, { x: 0, y: 0, width: 50, height: 20 }],
    ['over the right edge', { x: 1400, y: 10, width: 100, height: 30 }, { x: 1400, y: 10, width: 40, height: 30 }],
    ['wholly outside', { x: 1500, y: 950, width: 10, height: 10 }, { x: 1440, y: 900, width: 0, height: 0 }],
  ])('clipRect keeps the part %s', (_name, rect, expected) => {
    expect(clipRect(rect, bounds)).toEqual(expected);
  });

  it.each([
    ['past the right edge', { x: 1400, y: 10, width: 100, height: 30 }, { x: 1340, y: 10, width: 100, height: 30 }],
    ['past the top left corner', { x: -5, y: -7, width: 100, height: 30 }, { x: 0, y: 0, width: 100, height: 30 }],
  ])('keepInside moves a rectangle %s and keeps its size', (_name, rect, expected) => {
    expect(keepInside(rect, bounds)).toEqual(expected);
  });

  it.each([
    [{ x: 5, y: 5 }, false],
    [{ x: 6, y: 0 }, true],
    [{ x: 0, y: -6 }, true],
    [{ x: -5.9, y: 5.9 }, false],
  ])('movedPastThreshold from the origin to %o is %s', (point, expected) => {
    expect(movedPastThreshold({ x: 0, y: 0 }, point)).toBe(expected);
  });
});
