import { describe, expect, it } from 'vitest';
import type { Rect } from '../types';
import { handleRects, placeOverlayError } from './errorPlacement';

const overlaps = (a: Rect, b: Rect) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

describe('placeOverlayError', () => {
  // The second output of the two-output bed and the wrapped three lines of the wrong-screen error.
  const page = { width: 1280, height: 720 };
  const box = { width: 520, height: 80 };

  it.each([
    ['at the top, centred, without a selection', null, { x: 380, y: 96 }],
    ['at the top while the selection lies lower', { x: 100, y: 400, width: 300, height: 200 }, { x: 380, y: 96 }],
    // The refused recording: the usual place covers the top edge's handles, above there is no room.
    ['below a selection whose top handles it would cover', { x: 280, y: 110, width: 400, height: 300 }, { x: 220, y: 423 }],
    ['above a selection lower on the page', { x: 280, y: 150, width: 400, height: 300 }, { x: 220, y: 30 }],
    ['beside a selection as tall as the page', { x: 40, y: 0, width: 400, height: 720 }, { x: 453, y: 320 }],
    // A whole display selected: every place is inside it, and the usual one covers no handle.
    ['at the top over a selection of the whole page', { x: 0, y: 0, width: 1280, height: 720 }, { x: 380, y: 96 }],
  ])('%s', (_name, selection, expected) => {
    expect(placeOverlayError(box, page, selection)).toEqual(expected);
  });

  it('covers no handle and stays inside the page wherever a place allows it', () => {
    const selections: Rect[] = [
      { x: 280, y: 110, width: 400, height: 300 },
      { x: 860, y: 20, width: 400, height: 300 },
      { x: 10, y: 380, width: 1200, height: 330 },
      { x: 300, y: 60, width: 680, height: 600 },
    ];
    for (const selection of selections) {
      const at = placeOverlayError(box, page, selection);
      const placed = { ...at, ...box };
      expect(placed.x >= 0 && placed.y >= 0 && placed.x + placed.width <= page.width && placed.y + placed.height <= page.height).toBe(true);
      for (const handle of handleRects(selection)) expect(overlaps(placed, handle), JSON.stringify({ selection, at, handle })).toBe(false);
    }
  });

  it('keeps the usual place when nothing clear of the handles fits', () => {
    expect(placeOverlayError(box, { width: 600, height: 400 }, { x: 100, y: 100, width: 400, height: 200 })).toEqual({ x: 40, y: 96 });
  });

  it('stays below the fixed controls at the top wherever it goes', () => {
    // The mode hint alone, then the hint and the action bar, then a menu bar's height more.
    for (const controlsBottom of [39, 92, 140]) {
      for (const selection of [
        null,
        { x: 280, y: 150, width: 400, height: 300 },
        { x: 280, y: 110, width: 400, height: 300 },
        { x: 860, y: 20, width: 400, height: 300 },
        { x: 0, y: 0, width: 1280, height: 720 },
      ]) {
        const at = placeOverlayError(box, page, selection, controlsBottom);
        expect(at.y, JSON.stringify({ controlsBottom, selection, at })).toBeGreaterThanOrEqual(controlsBottom + 8);
      }
    }
    // Above a selection lower on the page there is no room under the hint: it goes below the selection.
    expect(placeOverlayError(box, page, { x: 280, y: 150, width: 400, height: 300 }, 39)).toEqual({ x: 220, y: 463 });
  });
});
