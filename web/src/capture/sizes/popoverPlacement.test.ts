import { describe, expect, it } from 'vitest';
import { placeAvoiding } from './popoverPlacement';

describe('placeAvoiding', () => {
  const viewport = { width: 1920, height: 1080 };
  const label = { width: 110, height: 22 };
  // The 400 x 300 region near the right edge of the issue, the toolbar right above it.
  const region = { x: 1400, y: 500, width: 400, height: 300 };
  const toolbar = { x: 1230, y: 440, width: 680, height: 50 };

  it.each([
    ['left of the selection at its top when that is clear', region, [], { x: 1284, y: 500 }],
    ['below a toolbar that covers the place left of the selection', region, [{ x: 1230, y: 480, width: 680, height: 50 }], { x: 1284, y: 536 }],
    ['inside the viewport for a selection at the left edge, above it', { x: 0, y: 300, width: 400, height: 300 }, [], { x: 0 + 4, y: 272 }],
  ])('%s', (_name, rect, obstacles, expected) => {
    expect(placeAvoiding(rect, label, viewport, obstacles)).toEqual(expected);
  });

  it('never lands on the toolbar above the selection', () => {
    const at = placeAvoiding(region, label, viewport, [toolbar]);
    const box = { ...at, ...label };
    const apart =
      box.x + box.width + 6 <= toolbar.x || toolbar.x + toolbar.width + 6 <= box.x ||
      box.y + box.height + 6 <= toolbar.y || toolbar.y + toolbar.height + 6 <= box.y;
    expect(apart).toBe(true);
  });
});
