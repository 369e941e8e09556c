// The selection state's shared pieces: the selection each kind of target
// makes, when two selections are the same, and the patch that keeps the very
// same state object when it changes nothing.
import type { DisplayInfo, Point, Rect, Selection, UiElementInfo, WindowInfo } from '../types';
import { clipRect, sameRect } from './geometry';
import type { CaptureSelectionState, Interaction } from './selectionState';

export const IDLE: Interaction = { kind: 'idle' };

export function regionSelection(displayId: string, rect: Rect): Selection {
  return { kind: 'region', displayId, rectPoints: { ...rect } };
}

export function windowSelection(window: WindowInfo): Selection {
  return { kind: 'window', displayId: window.displayId, windowId: window.id, rectPoints: { ...window.framePoints } };
}

export function displaySelection(display: DisplayInfo): Selection {
  return { kind: 'display', displayId: display.id, rectPoints: { ...display.framePoints } };
}

export function elementSelection(element: UiElementInfo, display: DisplayInfo): Selection {
  return regionSelection(display.id, clipRect(element.framePoints, display.framePoints));
}

export function sameSelection(a: Selection | null, b: Selection | null): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return a.kind === b.kind && a.displayId === b.displayId && a.windowId === b.windowId && sameRect(a.rectPoints, b.rectPoints);
}

export function samePoint(a: Point, b: Point): boolean {
  return a.x === b.x && a.y === b.y;
}

/** A free region: a region that was not made from an element. */
export function hasFreeRegion(state: CaptureSelectionState): boolean {
  return state.selection?.kind === 'region' && state.selectedUiElementId === null;
}

export function isFinal(state: CaptureSelectionState): boolean {
  return state.status === 'capturing' || state.status === 'adjusting' || state.status === 'editing' || state.status === 'cancelled';
}

/** The state with `patch` applied, or the state itself when the patch changes nothing. */
export function update(state: CaptureSelectionState, patch: Partial<CaptureSelectionState>): CaptureSelectionState {
  let changed = false;
  for (const key of Object.keys(patch) as (keyof CaptureSelectionState)[]) {
    const next = patch[key];
    const current = state[key];
    const same = key === 'selection' ? sameSelection(current as Selection | null, next as Selection | null) : Object.is(current, next);
    if (!same) {
      changed = true;
      break;
    }
  }
  return changed ? { ...state, ...patch } : state;
}

export const CLEARED = {
  selection: null,
  hoveredWindowId: null,
  selectedUiElementId: null,
  interaction: IDLE,
  spaceHeld: false,
  activationRequested: false,
  error: null,
} as const;
