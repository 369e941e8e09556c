import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createSelectionState, selectionReducer } from '../selection/selectionReducer';
import { regionSelection } from '../selection/selectionRecords';
import type { CaptureSelectionState, SelectionAction } from '../selection/selectionState';
import { display } from '../testing/context';
import type { Point, Rect } from '../types';
import { combineElementBounds, type ElementBounds } from './combineElementBounds';
import { ElementDragController, type ElementDragStatus } from './ElementDragController';

const options = {
  windowSnapping: true,
  windowAutoSelect: false,
  uiElementAutoSelect: false,
  uiElementSnapping: false,
  preserveUiElementOnMiss: false,
  emptyClickSelectsDisplay: false,
  regionSnapping: false,
  forceRegionSnapping: false,
  commitTargetAsRegion: true,
  captureAfterCommit: true,
  regionSelectionEnabled: true,
};
const down = (point: Point, shiftKey = false): SelectionAction => ({ type: 'pointerDown', point, pointerId: 1, shiftKey, ...options });
const move = (point: Point, shiftKey = false): SelectionAction => ({ type: 'pointerMove', point, pointerId: 1, shiftKey, ...options });
const up = (point: Point, shiftKey = false): SelectionAction => ({ type: 'pointerUp', point, pointerId: 1, shiftKey, ...options });

const button: Rect = { x: 120, y: 120, width: 80, height: 30 };
const toolbar: Rect = { x: 100, y: 110, width: 600, height: 50 };

type Resolver = (anchor: Point, point: Point) => Promise<ElementBounds | null>;

function setup({ enabled = true, available = true, resolve }: { enabled?: boolean; available?: boolean; resolve: Resolver }) {
  let state: CaptureSelectionState = createSelectionState(display, [], [], null);
  const forwarded: SelectionAction[] = [];
  const statuses: ElementDragStatus[] = [];
  const lookups: [Point, Point][] = [];
  const controller = new ElementDragController(() => ({
    state,
    dispatch: (action) => {
      forwarded.push(action);
      state = selectionReducer(state, action);
    },
    available,
    enabled,
    resolve: (anchor, point) => {
      lookups.push([anchor, point]);
      return resolve(anchor, point);
    },
    status: (value) => statuses.push(value),
  }));
  return {
    controller,
    forwarded,
    statuses,
    lookups,
    get state() {
      return state;
    },
    set state(next: CaptureSelectionState) {
      state = next;
    },
  };
}

const never: Resolver = () => new Promise(() => {});
const nothing: Resolver = async () => null;
const elements: Resolver = async () => ({ start: button, end: toolbar });

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('combineElementBounds', () => {
  const frame = display.framePoints;
  it.each<[string, ElementBounds | null, Point, Point, Rect | null]>([
    ['no answer', null, { x: 130, y: 130 }, { x: 500, y: 140 }, null],
    ['out of a button into its toolbar: the button extended to the pointer', { start: button, end: toolbar }, { x: 130, y: 130 }, { x: 500, y: 140 }, { x: 120, y: 120, width: 380, height: 30 }],
    ['between two separate elements: both', { start: button, end: { x: 400, y: 300, width: 50, height: 50 } }, { x: 130, y: 130 }, { x: 420, y: 320 }, { x: 120, y: 120, width: 330, height: 230 }],
    ['an anchor outside the start element', { start: button, end: toolbar }, { x: 10, y: 10 }, { x: 500, y: 140 }, null],
    ['an element reaching past the display is clipped', { start: { x: 1400, y: 0, width: 100, height: 50 }, end: { x: 1400, y: 0, width: 100, height: 50 } }, { x: 1410, y: 10 }, { x: 1420, y: 20 }, { x: 1400, y: 0, width: 40, height: 50 }],
    ['an empty rectangle', { start: { ...button, width: 0 }, end: toolbar }, { x: 120, y: 130 }, { x: 500, y: 140 }, null],
  ])('%s', (_name, bounds, anchor, point, expected) => {
    expect(combineElementBounds(bounds, anchor, point, frame)).toEqual(expected);
  });
});

describe('ElementDragController', () => {
  it('falls back to the free rectangle 500 ms after a release when the resolver never answers', async () => {
    const page = setup({ resolve: never });
    page.controller.dispatch(down({ x: 130, y: 130 }));
    page.controller.dispatch(move({ x: 300, y: 200 }));
    page.controller.dispatch(up({ x: 300, y: 200 }));
    expect(page.controller.status).toBe('resolving');
    await vi.advanceTimersByTimeAsync(499);
    expect(page.state.interaction.kind).toBe('drawing');
    await vi.advanceTimersByTimeAsync(1);
    expect(page.state.selection).toEqual(regionSelection('main', { x: 130, y: 130, width: 170, height: 70 }));
    expect([page.state.status, page.state.interaction.kind, page.controller.status]).toEqual(['ready', 'idle', 'fallback']);
  });

  it('selects the button extended to the pointer when the answer comes before the release', async () => {
    const page = setup({ resolve: elements });
    page.controller.dispatch(down({ x: 130, y: 130 }));
    page.controller.dispatch(move({ x: 500, y: 140 }));
    await vi.advanceTimersByTimeAsync(0);
    page.controller.dispatch(up({ x: 500, y: 140 }));
    expect(page.state.selection?.rectPoints).toEqual({ x: 120, y: 120, width: 380, height: 30 });
    expect(page.controller.status).toBe('idle');
  });

  it('retries a missing answer after 120 and 240 ms while the pointer rests, then falls back', async () => {
    const page = setup({ resolve: nothing });
    page.controller.dispatch(down({ x: 130, y: 130 }));
    page.controller.dispatch(move({ x: 300, y: 200 }));
    await vi.advanceTimersByTimeAsync(0);
    const counts = [page.lookups.length];
    for (const step of [119, 1, 239, 1, 1000]) {
      await vi.advanceTimersByTimeAsync(step);
      counts.push(page.lookups.length);
    }
    expect(counts).toEqual([2, 2, 3, 3, 4, 4]);
    expect(page.controller.status).toBe('fallback');
  });

  it('with the pointer setting asks for nothing, until Shift during the drag switches to a new element gesture', async () => {
    const page = setup({ enabled: false, resolve: never });
    page.controller.dispatch(down({ x: 130, y: 130 }));
    page.controller.dispatch(move({ x: 300, y: 200 }));
    expect(page.lookups).toEqual([]);
    page.controller.dispatch({ type: 'elementDragModifierChanged', held: true, point: { x: 300, y: 200 } });
    expect(page.lookups).toEqual([[{ x: 130, y: 130 }, { x: 300, y: 200 }]]);
    const switched = page.forwarded.filter((a) => a.type === 'elementDragModeChanged');
    page.controller.dispatch({ type: 'elementDragModifierChanged', held: false, point: { x: 300, y: 200 } });
    const modes = page.forwarded.filter((a) => a.type === 'elementDragModeChanged').map((a) => a.type === 'elementDragModeChanged' && a.id);
    expect(switched).toHaveLength(1);
    expect(modes).toEqual([expect.any(Number), null]);
    page.controller.dispatch(up({ x: 300, y: 200 }));
    expect(page.state.selection?.rectPoints).toEqual({ x: 130, y: 130, width: 170, height: 70 });
  });

  it('commits a click at once with the elements setting', () => {
    const page = setup({ resolve: never });
    page.controller.dispatch(down({ x: 130, y: 130 }));
    page.controller.dispatch(up({ x: 133, y: 133 }));
    expect(page.state.interaction.kind).toBe('idle');
    expect(page.statuses).not.toContain('resolving');
  });

  it('does nothing when element selection is unavailable', () => {
    const page = setup({ available: false, resolve: elements });
    page.controller.dispatch({ type: 'elementDragModifierChanged', held: true, point: { x: 130, y: 130 } });
    page.controller.dispatch(down({ x: 130, y: 130 }));
    page.controller.dispatch(move({ x: 300, y: 200 }));
    expect(page.lookups).toEqual([]);
  });

  describe('Shift selection', () => {
    const point = { x: 130, y: 130 };
    const only: Resolver = async () => ({ start: button, end: button });

    it('starts at the resting pointer and a click of any pointer confirms it', async () => {
      const page = setup({ enabled: false, resolve: only });
      page.controller.dispatch({ type: 'elementDragModifierChanged', held: true, point });
      expect(page.state.interaction).toMatchObject({ kind: 'drawing', pointerId: -3 });
      await vi.advanceTimersByTimeAsync(0);
      page.controller.dispatch({ ...down(point, true), pointerId: 9 } as SelectionAction);
      page.controller.dispatch({ ...up(point, true), pointerId: 9 } as SelectionAction);
      expect(page.state.selection?.rectPoints).toEqual(button);
      expect(page.state.activationRequested).toBe(true);
    });

    it('Enter confirms it', async () => {
      const page = setup({ resolve: only });
      page.controller.dispatch({ type: 'elementDragModifierChanged', held: true, point });
      await vi.advanceTimersByTimeAsync(0);
      page.controller.dispatch({ type: 'confirm' });
      expect([page.state.status, page.state.selection?.rectPoints]).toEqual(['ready', button]);
    });

    it('releasing Shift before the click cancels it', async () => {
      const page = setup({ resolve: only });
      page.controller.dispatch({ type: 'elementDragModifierChanged', held: true, point });
      await vi.advanceTimersByTimeAsync(0);
      page.controller.dispatch({ type: 'elementDragModifierChanged', held: false, point });
      expect([page.state.status, page.state.selection, page.state.interaction.kind]).toEqual(['selecting', null, 'idle']);
    });

    it('does not start over a selected free region', () => {
      const page = setup({ resolve: only });
      page.state = createSelectionState(display, [], [], regionSelection('main', { x: 0, y: 0, width: 50, height: 50 }));
      const before = page.state;
      page.controller.dispatch({ type: 'elementDragModifierChanged', held: true, point });
      expect(page.state).toBe(before);
      expect(page.lookups).toEqual([]);
    });
  });

  it('acts on nothing after dispose', async () => {
    const page = setup({ resolve: elements });
    page.controller.dispatch(down({ x: 130, y: 130 }));
    page.controller.dispatch(move({ x: 500, y: 140 }));
    page.controller.dispose();
    const count = page.forwarded.length;
    await vi.advanceTimersByTimeAsync(1000);
    page.controller.dispatch(up({ x: 500, y: 140 }));
    expect(page.forwarded).toHaveLength(count);
  });
});
