import { describe, expect, it } from 'vitest';
import { back, display, front, makeElement, makeWindow } from '../testing/context';
import type { Point, Rect } from '../types';
import { createSelectionState, selectionReducer } from './selectionReducer';
import { regionSelection } from './selectionRecords';
import type { CaptureSelectionState, SelectionAction } from './selectionState';

const screenshotOptions = {
  windowSnapping: true,
  windowAutoSelect: true,
  uiElementAutoSelect: true,
  uiElementSnapping: true,
  preserveUiElementOnMiss: false,
  emptyClickSelectsDisplay: false,
  regionSnapping: false,
  forceRegionSnapping: false,
  commitTargetAsRegion: false,
  captureAfterCommit: true,
  regionSelectionEnabled: true,
};

const down = (point: Point, pointerId = 1, extra: Partial<SelectionAction> = {}): SelectionAction =>
  ({ type: 'pointerDown', point, pointerId, shiftKey: false, ...screenshotOptions, ...extra }) as SelectionAction;
const move = (point: Point, pointerId = 1, extra: Partial<SelectionAction> = {}): SelectionAction =>
  ({ type: 'pointerMove', point, pointerId, shiftKey: false, ...screenshotOptions, ...extra }) as SelectionAction;
const up = (point: Point, pointerId = 1, extra: Partial<SelectionAction> = {}): SelectionAction =>
  ({ type: 'pointerUp', point, pointerId, shiftKey: false, ...screenshotOptions, ...extra }) as SelectionAction;

function run(state: CaptureSelectionState, ...actions: SelectionAction[]): CaptureSelectionState {
  return actions.reduce(selectionReducer, state);
}

const empty = () => createSelectionState(display, [front, back], [], null);
const withRegion = (rect: Rect) => createSelectionState(display, [front, back], [], regionSelection('main', rect));

describe('createSelectionState', () => {
  it.each([
    ['a window of this display', { kind: 'window', displayId: 'main', windowId: 'front', rectPoints: front.framePoints }, 'window'],
    ['a window not listed', { kind: 'window', displayId: 'main', windowId: 'gone', rectPoints: front.framePoints }, null],
    ['a region inside the display', { kind: 'region', displayId: 'main', rectPoints: { x: 10, y: 10, width: 50, height: 50 } }, 'region'],
    ['a region reaching past the display', { kind: 'region', displayId: 'main', rectPoints: { x: 1400, y: 10, width: 50, height: 50 } }, null],
    ['a region of another display', { kind: 'region', displayId: 'side', rectPoints: { x: 10, y: 10, width: 50, height: 50 } }, null],
  ] as const)('takes %s as the initial selection only when valid', (_name, initial, kind) => {
    const state = createSelectionState(display, [front, back], [], { ...initial, rectPoints: { ...initial.rectPoints } });
    expect(state.selection?.kind ?? null).toBe(kind);
    expect(state.status).toBe(kind ? 'ready' : 'selecting');
  });
});

describe('press and release', () => {
  it.each([
    ['5 points on both axes is a click on the window', { x: 205, y: 205 }, { kind: 'window', windowId: 'front' }],
    ['6 points horizontally is a drag', { x: 206, y: 200 }, null],
    ['6 points vertically is a drag', { x: 200, y: 194 }, null],
  ])('%s', (_name, release, expected) => {
    const state = run(empty(), down({ x: 200, y: 200 }), move(release), up(release));
    if (expected) {
      expect(state.selection).toMatchObject(expected);
      expect(state.status).toBe('ready');
    } else {
      // A drag of 6 points is below the minimum size, so the region is dropped.
      expect(state.selection).toBeNull();
      expect(state.status).toBe('selecting');
    }
    expect(state.interaction).toEqual({ kind: 'idle' });
  });

  it.each([
    ['7.9 x 100 is dropped', { x: 607.9, y: 600 }, null],
    ['8 x 8 is kept', { x: 608, y: 508 }, { x: 600, y: 500, width: 8, height: 8 }],
    ['a drag past the display edge is clipped', { x: 1600, y: 1000 }, { x: 600, y: 500, width: 840, height: 400 }],
  ])('a drawn region of %s', (_name, release, rect) => {
    const state = run(empty(), down({ x: 600, y: 500 }), move(release), up(release));
    expect(state.selection?.rectPoints ?? null).toEqual(rect);
    expect(state.status).toBe(rect ? 'ready' : 'selecting');
    expect(state.activationRequested).toBe(rect !== null);
  });

  it('a click with commitTargetAsRegion selects the window frame as a region without ids', () => {
    const state = run(empty(), down({ x: 200, y: 200 }), up({ x: 200, y: 200 }, 1, { commitTargetAsRegion: true }));
    expect(state.selection).toEqual(regionSelection('main', front.framePoints));
    expect([state.hoveredWindowId, state.selectedUiElementId]).toEqual([null, null]);
  });

  it('a click on an element partly outside the display selects its visible part', () => {
    const element = makeElement('edge', { framePoints: { x: 1400, y: 10, width: 100, height: 20 } });
    const state = run(createSelectionState(display, [], [element], null), down({ x: 1420, y: 15 }), up({ x: 1420, y: 15 }));
    expect(state.selection?.rectPoints).toEqual({ x: 1400, y: 10, width: 40, height: 20 });
    expect(state.selectedUiElementId).toBe('edge');
  });

  it('moving a region against an edge keeps its size', () => {
    const start = withRegion({ x: 100, y: 100, width: 200, height: 100 });
    const state = run(start, down({ x: 150, y: 150 }), move({ x: 2000, y: 150 }), up({ x: 2000, y: 150 }));
    expect(state.selection?.rectPoints).toEqual({ x: 1240, y: 100, width: 200, height: 100 });
  });

  it('a drag inside a region as large as the display draws a new region rather than moving it', () => {
    const recording = { emptyClickSelectsDisplay: true, commitTargetAsRegion: true, captureAfterCommit: false, windowSnapping: false };
    const whole = run(empty(), down({ x: 700, y: 450 }, 1, recording), up({ x: 700, y: 450 }, 1, recording));
    expect(whole.selection).toEqual(regionSelection('main', display.framePoints));
    const state = run(whole, down({ x: 100, y: 100 }, 2, recording), move({ x: 1100, y: 700 }, 2, recording), up({ x: 1100, y: 700 }, 2, recording));
    expect(state.selection).toEqual(regionSelection('main', { x: 100, y: 100, width: 1000, height: 600 }));
    expect(state.status).toBe('ready');
  });

  it('resizing from a handle moves only the named edges', () => {
    const start = withRegion({ x: 100, y: 100, width: 200, height: 100 });
    const state = run(start, down({ x: 300, y: 200 }, 1, { handle: 'southEast' }), move({ x: 400, y: 260 }), up({ x: 400, y: 260 }));
    expect(state.selection?.rectPoints).toEqual({ x: 100, y: 100, width: 300, height: 160 });
  });

  it('a cancelled move restores the region it started from', () => {
    const rect = { x: 100, y: 100, width: 200, height: 100 };
    const state = run(withRegion(rect), down({ x: 150, y: 150 }), move({ x: 400, y: 400 }), { type: 'pointerCancel', pointerId: 1 });
    expect(state.selection?.rectPoints).toEqual(rect);
    expect(state.interaction.kind).toBe('idle');
  });
});

describe('hover', () => {
  it.each([
    ['over the front window of two', { x: 350, y: 250 }, { kind: 'window', windowId: 'front' }],
    ['over the back window alone', { x: 800, y: 600 }, { kind: 'window', windowId: 'back' }],
    ['over the bare desktop', { x: 1200, y: 50 }, { kind: 'display' }],
  ])('selects %s', (_name, point, expected) => {
    const state = selectionReducer(empty(), move(point, 5));
    expect(state.selection).toMatchObject(expected);
    expect(state.status).toBe('ready');
  });

  it('prefers an element to a window when element auto-selection is on', () => {
    const element = makeElement('button');
    const state = selectionReducer(createSelectionState(display, [front], [element], null), move({ x: 130, y: 130 }));
    expect(state.selectedUiElementId).toBe('button');
    expect(state.selection).toEqual(regionSelection('main', element.framePoints));
  });
});

describe('actions that do not apply return the same state object', () => {
  const drawing = run(empty(), down({ x: 600, y: 500 }, 7), move({ x: 700, y: 600 }, 7));
  const ready = withRegion({ x: 1240, y: 100, width: 200, height: 100 });
  it.each<[string, CaptureSelectionState, SelectionAction]>([
    ['a tracker move during a drag of pointer 7', drawing, move({ x: 900, y: 800 }, -2)],
    ['a release of another pointer', drawing, up({ x: 900, y: 800 }, 3)],
    ['a nudge of +10 pixels at the right edge', ready, { type: 'nudge', deltaPixels: { x: 10, y: 0 } }],
    ['a region one point beyond the display', ready, { type: 'setRegionRect', rectPoints: { x: 1241, y: 100, width: 200, height: 100 } }],
    ['confirm without a selection', empty(), { type: 'confirm' }],
    ['captureSucceeded while not capturing', ready, { type: 'captureSucceeded', adjustable: true }],
    ['lockSelection while not adjusting', ready, { type: 'lockSelection' }],
    ['cancelElementSelection of no Shift gesture', drawing, { type: 'cancelElementSelection', id: 1 }],
    ['a Shift selection while a free region is selected', ready, { type: 'beginElementSelection', id: 1, point: { x: 5, y: 5 }, pointerId: -3 }],
    ['a release while idle', ready, up({ x: 5, y: 5 })],
    ['the modifier report', ready, { type: 'elementDragModifierChanged', held: true, point: null }],
    ['a hover that finds what is already selected', selectionReducer(empty(), move({ x: 350, y: 250 })), move({ x: 351, y: 251 })],
  ])('%s', (_name, state, action) => {
    expect(selectionReducer(state, action)).toBe(state);
  });
});

describe('nudge', () => {
  it.each([
    ['one pixel right at scale 2 is half a point', { x: 1, y: 0 }, { x: 100.5, y: 100 }],
    ['ten pixels up', { x: 0, y: -10 }, { x: 100, y: 95 }],
    ['past the top left corner stops at the display', { x: -1000, y: -1000 }, { x: 0, y: 0 }],
  ])('%s', (_name, deltaPixels, origin) => {
    const state = selectionReducer(withRegion({ x: 100, y: 100, width: 50, height: 40 }), { type: 'nudge', deltaPixels });
    expect(state.selection?.rectPoints).toEqual({ ...origin, width: 50, height: 40 });
  });

  it('moves a region still adjustable in the editor, but not one in the middle of a drag', () => {
    const adjusting = { ...withRegion({ x: 100, y: 100, width: 50, height: 40 }), status: 'adjusting' as const };
    const nudged = selectionReducer(adjusting, { type: 'nudge', deltaPixels: { x: 10, y: 0 } });
    expect([nudged.status, nudged.selection?.rectPoints]).toEqual(['adjusting', { x: 105, y: 100, width: 50, height: 40 }]);
    const dragging = selectionReducer(adjusting, down({ x: 120, y: 120 }, 4));
    expect(selectionReducer(dragging, { type: 'nudge', deltaPixels: { x: 10, y: 0 } })).toBe(dragging);
  });
});

describe('capture status', () => {
  const selected = withRegion({ x: 100, y: 100, width: 50, height: 40 });
  it.each<[string, SelectionAction[], string]>([
    ['confirm', [{ type: 'confirm' }], 'capturing'],
    ['an adjustable capture', [{ type: 'confirm' }, { type: 'captureSucceeded', adjustable: true }], 'adjusting'],
    ['a plain capture', [{ type: 'confirm' }, { type: 'captureSucceeded' }], 'editing'],
    ['a failed capture', [{ type: 'confirm' }, { type: 'captureFailed', error: 'no' }], 'ready'],
    ['locking an adjustment', [{ type: 'confirm' }, { type: 'captureSucceeded', adjustable: true }, { type: 'lockSelection' }], 'editing'],
    ['leaving the display', [{ type: 'displayDeactivated' }], 'selecting'],
    ['leaving the display while capturing', [{ type: 'confirm' }, { type: 'displayDeactivated' }], 'capturing'],
    ['reset while capturing', [{ type: 'confirm' }, { type: 'resetSelection' }], 'selecting'],
    ['cancel while editing', [{ type: 'confirm' }, { type: 'captureSucceeded' }, { type: 'cancel' }], 'cancelled'],
  ])('%s', (_name, actions, status) => {
    expect(run(selected, ...actions).status).toBe(status);
  });

  it('a failed capture keeps the selection and shows the message', () => {
    const state = run(selected, { type: 'confirm' }, { type: 'captureFailed', error: 'Screen capture timed out.' });
    expect([state.selection, state.error]).toEqual([selected.selection, 'Screen capture timed out.']);
  });

  it('a failed adjustment restores the given region', () => {
    const rect = { x: 10, y: 10, width: 30, height: 30 };
    const state = run(
      selected,
      { type: 'confirm' },
      { type: 'captureSucceeded', adjustable: true },
      { type: 'adjustmentFailed', rectPoints: rect, error: 'restored' },
    );
    expect([state.status, state.selection, state.error]).toEqual(['adjusting', regionSelection('main', rect), 'restored']);
  });
});

describe('context refresh', () => {
  const selectedFront = run(empty(), down({ x: 150, y: 150 }), up({ x: 150, y: 150 }));
  const refresh = (windows = [front, back], point: Point | null = null): SelectionAction => ({
    type: 'replaceTargets',
    windows,
    uiElements: [],
    point,
    autoSelect: point !== null,
    windowAutoSelect: true,
    preserveUiElementOnMiss: false,
  });

  it('drops a selected window that is no longer listed', () => {
    const state = selectionReducer(selectedFront, refresh([back]));
    expect([state.status, state.selection, state.hoveredWindowId]).toEqual(['selecting', null, null]);
  });

  it('follows a selected window that moved', () => {
    const moved = makeWindow('front', { zIndex: 1, framePoints: { x: 10, y: 20, width: 400, height: 300 } });
    expect(selectionReducer(selectedFront, refresh([moved, back])).selection?.rectPoints).toEqual(moved.framePoints);
  });

  it('selects what lies under the pointer when auto-selecting', () => {
    expect(selectionReducer(empty(), refresh([front, back], { x: 800, y: 600 })).selection?.windowId).toBe('back');
  });
});

describe('element drag actions', () => {
  const anchor = { x: 130, y: 130 };
  const point = { x: 300, y: 200 };
  const pressed = run(
    createSelectionState(display, [], [], null),
    down(anchor, 1, { elementDragId: 4 }),
    move(point),
  );

  it.each<[string, Rect | null, Rect | null]>([
    ['a rectangle containing anchor and point is drawn', { x: 120, y: 120, width: 200, height: 100 }, { x: 120, y: 120, width: 200, height: 100 }],
    ['a rectangle missing the point is refused', { x: 120, y: 120, width: 50, height: 50 }, { x: 130, y: 130, width: 170, height: 70 }],
    ['no rectangle leaves the free rectangle', null, { x: 130, y: 130, width: 170, height: 70 }],
  ])('%s', (_name, rect, drawn) => {
    const state = selectionReducer(pressed, { type: 'resolveElementDrag', id: 4, point, rect });
    expect(state.selection?.rectPoints).toEqual(drawn);
  });

  it('ignores an answer for another point or gesture', () => {
    const rect = { x: 120, y: 120, width: 200, height: 100 };
    expect(selectionReducer(pressed, { type: 'resolveElementDrag', id: 4, point: { x: 301, y: 200 }, rect })).toBe(pressed);
    expect(selectionReducer(pressed, { type: 'resolveElementDrag', id: 5, point, rect })).toBe(pressed);
  });

  it('a Shift selection starts drawing at the point and is cancelled by its own id only', () => {
    const started = selectionReducer(empty(), { type: 'beginElementSelection', id: 9, point: anchor, pointerId: -3 });
    expect(started.interaction).toEqual({
      kind: 'drawing',
      anchor,
      pointerId: -3,
      elementDrag: { id: 9, point: anchor, rect: null, input: 'shift' },
    });
    expect(selectionReducer(started, { type: 'cancelElementSelection', id: 8 })).toBe(started);
    expect(selectionReducer(started, { type: 'cancelElementSelection', id: 9 }).interaction.kind).toBe('idle');
  });
});
