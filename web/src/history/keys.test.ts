import { describe, expect, it } from 'vitest';
import { isReloadKey, pinKeyAction, quickKeyAction, type KeyInput, type QuickKeyContext } from './keys';
import { clampMenu, editorFrames, placePopover } from './placement';

const key = (name: string, mods: Partial<KeyInput> = {}): KeyInput => ({ key: name, metaKey: false, ctrlKey: false, altKey: false, composing: false, ...mods });
const context = (changes: Partial<QuickKeyContext> = {}): QuickKeyContext => ({ place: 'other', busy: false, loading: false, hasSelection: false, ...changes });

describe('quick history keys', () => {
  it.each([
    ['Escape with a selection', key('Escape'), context({ hasSelection: true }), 'clearSelection'],
    ['Escape without one', key('Escape'), context(), 'close'],
    ['Control+F', key('f', { ctrlKey: true }), context({ place: 'row' }), 'focusSearch'],
    ['Command+F', key('F', { metaKey: true }), context(), 'focusSearch'],
    ['Control+Alt+F', key('f', { ctrlKey: true, altKey: true }), context(), null],
    ['Control+Down', key('ArrowDown', { ctrlKey: true }), context({ place: 'row' }), null],
    ['Down in the search', key('ArrowDown'), context({ place: 'search' }), 'firstRow'],
    ['Up in the search', key('ArrowUp'), context({ place: 'search' }), 'lastRow'],
    ['Down on a row', key('ArrowDown'), context({ place: 'row' }), 'nextRow'],
    ['Up elsewhere', key('ArrowUp'), context(), 'previousRow'],
    ['Down in another control', key('ArrowDown'), context({ place: 'control' }), null],
    ['Enter in the search', key('Enter'), context({ place: 'search' }), 'copyClose'],
    ['Enter on a row', key('Enter'), context({ place: 'row' }), 'copyClose'],
    ['Enter on a button', key('Enter'), context({ place: 'control' }), null],
    ['Enter elsewhere', key('Enter'), context(), null],
    ['Space on a row', key(' '), context({ place: 'row' }), 'quickLook'],
    ['Space in the search', key(' '), context({ place: 'search' }), null],
    ['arrows while loading', key('ArrowDown'), context({ place: 'row', loading: true }), null],
    ['Enter while loading', key('Enter'), context({ place: 'row', loading: true }), null],
    ['Escape while loading', key('Escape'), context({ loading: true }), 'close'],
    ['anything while busy', key('Escape'), context({ busy: true }), null],
    ['anything while composing', key('Enter', { composing: true }), context({ place: 'search' }), null],
  ])('%s', (_name, input, where, action) => {
    expect(quickKeyAction(input, where)).toBe(action);
  });
});

describe('pin keys', () => {
  const ready = { busy: false, menuOpen: false, zoomable: true, inTextField: false };
  it.each([
    ['Control+=', key('=', { ctrlKey: true }), ready, { zoom: 'in' }],
    ['Control++', key('+', { ctrlKey: true }), ready, { zoom: 'in' }],
    ['Command+-', key('-', { metaKey: true }), ready, { zoom: 'out' }],
    ['Control+0', key('0', { ctrlKey: true }), ready, { zoom: 'fit' }],
    ['Control+Alt+=', key('=', { ctrlKey: true, altKey: true }), ready, null],
    ['= alone', key('='), ready, null],
    ['zoom while a zoom runs', key('=', { ctrlKey: true }), { ...ready, busy: true }, null],
    ['zoom without a picture', key('=', { ctrlKey: true }), { ...ready, zoomable: false }, null],
    ['zoom in a text field', key('=', { ctrlKey: true }), { ...ready, inTextField: true }, null],
    ['Escape with the menu', key('Escape'), { ...ready, menuOpen: true }, 'closeMenu'],
    ['Escape without it', key('Escape'), ready, 'close'],
    ['Escape while composing', key('Escape', { composing: true }), ready, null],
  ])('%s', (_name, input, where, action) => {
    expect(pinKeyAction(input, where)).toEqual(action);
  });
});

it.each([
  [key('r', { ctrlKey: true }), true],
  [key('R', { metaKey: true }), true],
  [key('r', { ctrlKey: true, metaKey: true }), false],
  [key('r', { ctrlKey: true, altKey: true }), false],
  [key('r', { ctrlKey: true, composing: true }), false],
  [key('r'), false],
])('reload key %o: %s', (input, reload) => {
  expect(isReloadKey(input)).toBe(reload);
});

describe('placement', () => {
  const window = { width: 400, height: 300 };
  it.each([
    ['inside', { x: 50, y: 40 }, { x: 50, y: 40 }],
    ['near the bottom right corner', { x: 390, y: 290 }, { x: 208, y: 128 }],
    ['at the top left corner', { x: 2, y: 0 }, { x: 8, y: 8 }],
  ])('a menu opened %s', (_name, point, placed) => {
    expect(clampMenu(point, window)).toEqual(placed);
  });

  it('keeps the top left margin in a window too small for the menu', () => {
    expect(clampMenu({ x: 100, y: 100 }, { width: 150, height: 120 })).toEqual({ x: 8, y: 8 });
  });

  // A 28 x 28 "•••" button and a 170 x 150 menu in a 1040 x 720 window.
  it.each([
    ['with room above: above, right edges aligned', { x: 600, y: 400 }, { x: 458, y: 246 }],
    ['on the first row: flipped below the button', { x: 600, y: 90 }, { x: 458, y: 122 }],
    ['at the left edge: shifted right to stay 8 px inside', { x: 10, y: 400 }, { x: 8, y: 246 }],
    ['near the top right corner: below, shifted left to stay inside', { x: 1010, y: 150 }, { x: 862, y: 182 }],
  ])('a card menu opened %s', (_name, button, placed) => {
    const anchor = { ...button, width: 28, height: 28 };
    expect(placePopover(anchor, { width: 170, height: 150 }, { width: 1040, height: 720 })).toEqual(placed);
  });

  it('keeps a menu taller than the window at its top margin', () => {
    expect(placePopover({ x: 100, y: 100, width: 28, height: 28 }, { width: 170, height: 400 }, { width: 400, height: 300 })).toEqual({ x: 8, y: 8 });
  });

  it.each([
    [{ width: 980, height: 720 }, { x: 24, y: 88, width: 932, height: 608 }],
    [{ width: 160, height: 200 }, { x: 20, y: 50, width: 120, height: 126 }],
    [{ width: 0, height: 0 }, { x: 0.125, y: 0.25, width: 1, height: 1 }],
  ])('the editor host in %o previews in %o', (size, preview) => {
    const frames = editorFrames(size);
    expect(frames.displayFrame).toEqual({ x: 0, y: 0, width: Math.max(1, size.width), height: Math.max(1, size.height) });
    expect(frames.previewRect).toEqual(preview);
  });
});
