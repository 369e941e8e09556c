import { describe, expect, it } from 'vitest';
import { makeWindow } from '../testing/context';
import { windowNeedsFrozenFrame } from './windowNeedsFrozenFrame';

describe('windowNeedsFrozenFrame', () => {
  const target = makeWindow('target', { zIndex: 5, framePoints: { x: 100, y: 100, width: 400, height: 300 } });
  const panel = (patch = {}) => makeWindow('panel', { layer: 3, zIndex: 2, framePoints: { x: 450, y: 150, width: 100, height: 100 }, ...patch });

  it.each([
    ['an ordinary window with nothing in front', [target], target, false],
    ['a window partly covered by a floating panel', [target, panel()], target, true],
    ['a window beside a floating panel', [target, panel({ framePoints: { x: 600, y: 150, width: 100, height: 100 } })], target, false],
    ['a window in front of the floating panel', [target, panel({ zIndex: 9 })], target, false],
    ['a window covered by an ordinary window', [target, panel({ layer: 0 })], target, false],
    ['a floating window itself', [panel()], panel(), true],
    ['a window that is no longer eligible', [target, panel()], { ...target, isOnScreen: false }, false],
  ])('%s: %s', (_name, windows, window, expected) => {
    expect(windowNeedsFrozenFrame(window, windows)).toBe(expected);
  });
});
