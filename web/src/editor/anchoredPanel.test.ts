import { describe, expect, it } from 'vitest';
import { anchoredPanelLeft } from './anchoredPanel';

describe('anchoredPanelLeft', () => {
  // A toolbar from x 1200 to 1900 on a 1920-pixel window; panels are 320 wide.
  const toolbar = { left: 1200, width: 700 };
  it.each([
    ['centred on a button in the middle', { left: 1500, width: 36 }, 1358],
    ['kept 8 pixels inside the right edge', { left: 1860, width: 24 }, 1592],
    ['kept 8 pixels inside the left edge', { left: 10, width: 36 }, 8],
  ])('%s', (_name, anchor, windowLeft) => {
    expect(anchoredPanelLeft(anchor, 320, toolbar, 1920)).toBe(windowLeft - toolbar.left);
  });
});
