// The one place the selection of an overlay page changes. Pure: every action
// that does not apply returns the very same state object, which the element
// drag controller and React both rely on to tell "nothing happened" apart.
import { resizeRect, resizeWithSnapping, snapRegion } from '../sizes/SelectionResizeTargets';
import type { DisplayInfo, Point, Rect, Selection, UiElementInfo, WindowInfo } from '../types';
import {
  clipRect,
  containsPoint,
  containsRect,
  hasMinimumSize,
  isWindowEligible,
  keepInside,
  movedPastThreshold,
  rectFromPoints,
  sameRect,
  uiElementAtPoint,
  unionRectPoint,
  windowAtPoint,
} from './geometry';
import type { CaptureSelectionState, ElementDrag, Interaction, SelectionAction } from './selectionState';

const IDLE: Interaction = { kind: 'idle' };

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

function samePoint(a: Point, b: Point): boolean {
  return a.x === b.x && a.y === b.y;
}

/** A free region: a region that was not made from an element. */
function hasFreeRegion(state: CaptureSelectionState): boolean {
  return state.selection?.kind === 'region' && state.selectedUiElementId === null;
}

function isFinal(state: CaptureSelectionState): boolean {
  return state.status === 'capturing' || state.status === 'adjusting' || state.status === 'editing' || state.status === 'cancelled';
}

/** The state with `patch` applied, or the state itself when the patch changes nothing. */
function update(state: CaptureSelectionState, patch: Partial<CaptureSelectionState>): CaptureSelectionState {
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

const CLEARED = {
  selection: null,
  hoveredWindowId: null,
  selectedUiElementId: null,
  interaction: IDLE,
  spaceHeld: false,
  activationRequested: false,
  error: null,
} as const;

export function createSelectionState(
  display: DisplayInfo,
  windows: WindowInfo[],
  uiElements: UiElementInfo[],
  initialSelection: Selection | null,
): CaptureSelectionState {
  let selection: Selection | null = null;
  let hoveredWindowId: string | null = null;
  if (initialSelection?.displayId === display.id) {
    if (initialSelection.kind === 'window') {
      const window = windows.find((w) => w.id === initialSelection.windowId);
      if (window && isWindowEligible(window, display.id)) {
        selection = windowSelection(window);
        hoveredWindowId = window.id;
      }
    } else if (initialSelection.kind === 'region' && containsRect(display.framePoints, initialSelection.rectPoints)) {
      selection = regionSelection(display.id, initialSelection.rectPoints);
    }
  }
  return {
    display,
    windows,
    uiElements,
    status: selection ? 'ready' : 'selecting',
    selection,
    hoveredWindowId,
    selectedUiElementId: null,
    interaction: IDLE,
    spaceHeld: false,
    activationRequested: false,
    error: null,
  };
}

function drawingRect(interaction: { anchor: Point; elementDrag?: ElementDrag }, point: Point): Rect {
  const drag = interaction.elementDrag;
  if (drag?.rect && samePoint(drag.point, point)) return drag.rect;
  if (drag?.anchorRect) return unionRectPoint(drag.anchorRect, point);
  return rectFromPoints(interaction.anchor, point);
}

function movedElementDrag(drag: ElementDrag | undefined, point: Point): ElementDrag | undefined {
  if (!drag) return undefined;
  if (samePoint(drag.point, point)) return drag;
  return { ...drag, point, rect: null };
}

function applyPointer(
  state: CaptureSelectionState,
  point: Point,
  regionSnapping: boolean,
  forceRegionSnapping: boolean,
  regionSelectionEnabled = true,
): CaptureSelectionState {
  const interaction = state.interaction;
  const frame = state.display.framePoints;
  const drawn = (i: { anchor: Point; elementDrag?: ElementDrag }) =>
    regionSnapping
      ? snapRegion(i.anchor, point, frame, 10, forceRegionSnapping).rect
      : clipRect(drawingRect(i, point), frame);
  switch (interaction.kind) {
    case 'idle':
      return state;
    case 'pending': {
      if (!regionSelectionEnabled || !movedPastThreshold(interaction.anchor, point)) return state;
      const elementDrag = movedElementDrag(interaction.elementDrag, point);
      return {
        ...state,
        status: 'selecting',
        selection: regionSelection(state.display.id, drawn(interaction)),
        hoveredWindowId: null,
        selectedUiElementId: null,
        interaction: {
          kind: 'drawing',
          anchor: interaction.anchor,
          pointerId: interaction.pointerId,
          ...(elementDrag ? { elementDrag } : {}),
        },
        error: null,
      };
    }
    case 'drawing': {
      const elementDrag = movedElementDrag(interaction.elementDrag, point);
      const next = update(state, {
        selection: regionSelection(state.display.id, drawn(interaction)),
        selectedUiElementId: null,
        error: null,
      });
      if (elementDrag === interaction.elementDrag) return next;
      return { ...next, interaction: { ...interaction, ...(elementDrag ? { elementDrag } : {}) } };
    }
    case 'moving': {
      const initial = interaction.initialRect;
      const shifted = {
        ...initial,
        x: initial.x + point.x - interaction.anchor.x,
        y: initial.y + point.y - interaction.anchor.y,
      };
      return update(state, {
        selection: regionSelection(state.display.id, keepInside(shifted, frame)),
        selectedUiElementId: null,
        error: null,
      });
    }
    case 'resizing': {
      const rect = regionSnapping
        ? resizeWithSnapping(
            interaction.initialRect,
            point,
            interaction.handle,
            frame,
            state.display.scaleFactor,
            forceRegionSnapping,
          ).rect
        : clipRect(resizeRect(interaction.initialRect, point, interaction.handle), frame);
      return update(state, { selection: regionSelection(state.display.id, rect) });
    }
  }
}

function finishDrag(
  state: CaptureSelectionState,
  point: Point,
  regionSnapping: boolean,
  forceRegionSnapping: boolean,
  captureAfterCommit: boolean,
): CaptureSelectionState {
  const adjusting = state.status === 'adjusting';
  const moved = applyPointer(state, point, regionSnapping, forceRegionSnapping);
  const selection = moved.selection;
  if (selection?.kind !== 'region' || !hasMinimumSize(selection.rectPoints)) {
    return { ...moved, selection: null, selectedUiElementId: null, status: 'selecting', interaction: IDLE };
  }
  return {
    ...moved,
    status: adjusting ? 'adjusting' : 'ready',
    activationRequested: adjusting ? false : captureAfterCommit,
    interaction: IDLE,
  };
}

function commitClick(
  state: CaptureSelectionState,
  interaction: Extract<Interaction, { kind: 'pending' }>,
  point: Point,
  options: { regionSnapping: boolean; forceRegionSnapping: boolean; commitTargetAsRegion: boolean; captureAfterCommit: boolean },
): CaptureSelectionState {
  if (movedPastThreshold(interaction.anchor, point)) {
    return finishDrag(state, point, options.regionSnapping, options.forceRegionSnapping, options.captureAfterCommit);
  }
  const element = interaction.uiElementId ? state.uiElements.find((e) => e.id === interaction.uiElementId) : undefined;
  const window = !element && interaction.windowId ? state.windows.find((w) => w.id === interaction.windowId) : undefined;
  const target = element
    ? elementSelection(element, state.display)
    : window
      ? windowSelection(window)
      : state.selection?.kind === 'display'
        ? state.selection
        : null;
  if (!target) {
    return { ...state, ...CLEARED, spaceHeld: state.spaceHeld, status: 'selecting' };
  }
  const asRegion = options.commitTargetAsRegion;
  return {
    ...state,
    status: 'ready',
    selection: asRegion ? regionSelection(target.displayId, target.rectPoints) : target,
    hoveredWindowId: asRegion ? null : (window?.id ?? null),
    selectedUiElementId: asRegion ? null : (element?.id ?? null),
    activationRequested: options.captureAfterCommit,
    interaction: IDLE,
    error: null,
  };
}

function hover(
  state: CaptureSelectionState,
  action: Extract<SelectionAction, { type: 'pointerMove' }>,
): CaptureSelectionState {
  const { point, windowSnapping, windowAutoSelect, uiElementAutoSelect, preserveUiElementOnMiss } = action;
  const autoSelect = windowAutoSelect || uiElementAutoSelect;
  if (!windowSnapping && !uiElementAutoSelect) {
    return update(state, {
      ...(autoSelect ? { status: 'selecting' as const, selection: null } : {}),
      hoveredWindowId: null,
      selectedUiElementId: null,
      activationRequested: false,
    });
  }
  if (uiElementAutoSelect) {
    const element = uiElementAtPoint(point, state.uiElements, state.display.id);
    if (element) {
      return update(state, {
        status: 'ready',
        selection: elementSelection(element, state.display),
        selectedUiElementId: element.id,
        hoveredWindowId: null,
        activationRequested: false,
        error: null,
      });
    }
  }
  if (preserveUiElementOnMiss && state.selectedUiElementId !== null) {
    return update(state, { activationRequested: false });
  }
  const window = windowSnapping ? windowAtPoint(point, state.windows, state.display.id) : null;
  if (windowAutoSelect) {
    return update(state, {
      status: 'ready',
      selection: window ? windowSelection(window) : displaySelection(state.display),
      hoveredWindowId: window?.id ?? null,
      selectedUiElementId: null,
      activationRequested: false,
    });
  }
  if (uiElementAutoSelect && state.selectedUiElementId !== null) {
    return update(state, {
      status: 'selecting',
      selection: null,
      hoveredWindowId: window?.id ?? null,
      selectedUiElementId: null,
      activationRequested: false,
    });
  }
  const selectDisplay = windowSnapping && !window;
  return update(state, {
    ...(selectDisplay ? { status: 'ready' as const, selection: displaySelection(state.display) } : {}),
    hoveredWindowId: window?.id ?? null,
    selectedUiElementId: null,
    activationRequested: false,
    error: null,
  });
}

function hoverApplies(state: CaptureSelectionState, windowAutoSelect: boolean, uiElementAutoSelect: boolean): boolean {
  if (state.interaction.kind !== 'idle') return false;
  if (state.status === 'selecting' && state.selection === null) return true;
  return (
    (windowAutoSelect || uiElementAutoSelect) &&
    state.status === 'ready' &&
    (state.selection?.kind === 'window' || state.selection?.kind === 'display' || state.selectedUiElementId !== null)
  );
}

function interactionPointer(interaction: Interaction): number | null {
  return interaction.kind === 'idle' ? null : interaction.pointerId;
}

function pointerDown(
  state: CaptureSelectionState,
  action: Extract<SelectionAction, { type: 'pointerDown' }>,
): CaptureSelectionState {
  if (state.status === 'capturing' || state.status === 'editing' || state.status === 'cancelled') return state;
  const { point, pointerId } = action;
  const selection = state.selection;
  const readyish = state.status === 'ready' || state.status === 'adjusting';
  if (state.spaceHeld && state.status === 'ready' && hasFreeRegion(state) && selection) {
    return { ...state, interaction: { kind: 'moving', anchor: point, initialRect: selection.rectPoints, pointerId }, error: null };
  }
  if (action.handle && selection?.kind === 'region' && readyish) {
    return {
      ...state,
      interaction: { kind: 'resizing', handle: action.handle, initialRect: selection.rectPoints, pointerId },
      error: null,
    };
  }
  // A region as large as the display has nowhere to move: a press in it starts a new, smaller region instead.
  if (
    readyish &&
    hasFreeRegion(state) &&
    selection &&
    containsPoint(selection.rectPoints, point) &&
    !containsRect(selection.rectPoints, state.display.framePoints)
  ) {
    return { ...state, interaction: { kind: 'moving', anchor: point, initialRect: selection.rectPoints, pointerId }, error: null };
  }
  const displayId = state.display.id;
  const selectedElement =
    state.selectedUiElementId !== null ? state.uiElements.find((e) => e.id === state.selectedUiElementId) : undefined;
  const element =
    (action.uiElementSnapping ? uiElementAtPoint(point, state.uiElements, displayId) : null) ??
    (selectedElement && containsPoint(selectedElement.framePoints, point) ? selectedElement : null);
  const selectedWindow =
    selection?.kind === 'window' ? state.windows.find((w) => w.id === selection.windowId) : undefined;
  const window = element
    ? null
    : ((action.windowSnapping ? windowAtPoint(point, state.windows, displayId) : null) ??
      (selectedWindow && containsPoint(selectedWindow.framePoints, point) ? selectedWindow : null));
  const next: Selection | null = element
    ? elementSelection(element, state.display)
    : window
      ? windowSelection(window)
      : selection?.kind === 'display'
        ? selection
        : action.emptyClickSelectsDisplay
          ? displaySelection(state.display)
          : null;
  return {
    ...state,
    status: next ? 'ready' : 'selecting',
    selection: next,
    hoveredWindowId: window?.id ?? null,
    selectedUiElementId: element?.id ?? null,
    activationRequested: false,
    interaction: {
      kind: 'pending',
      anchor: point,
      pointerId,
      windowId: window?.id ?? null,
      uiElementId: element?.id ?? null,
      ...(action.elementDragId !== undefined ? { elementDrag: { id: action.elementDragId, point, rect: null } } : {}),
    },
    error: null,
  };
}

function replaceTargets(
  state: CaptureSelectionState,
  action: Extract<SelectionAction, { type: 'replaceTargets' }>,
): CaptureSelectionState {
  const { windows, uiElements, point } = action;
  const base = windows === state.windows && uiElements === state.uiElements ? state : { ...state, windows, uiElements };
  if (isFinal(state)) return base;
  const display = state.display;
  const selectionOpen =
    (state.status === 'selecting' && state.selection === null) ||
    (state.status === 'ready' &&
      (state.selection?.kind === 'window' || state.selection?.kind === 'display' || state.selectedUiElementId !== null));
  if (action.autoSelect && point && state.interaction.kind === 'idle' && selectionOpen) {
    const element = uiElementAtPoint(point, uiElements, display.id);
    if (element) {
      return update(base, {
        status: 'ready',
        selection: elementSelection(element, display),
        selectedUiElementId: element.id,
        hoveredWindowId: null,
        activationRequested: false,
        error: null,
      });
    }
    if (action.preserveUiElementOnMiss && state.selectedUiElementId !== null) {
      return update(base, { activationRequested: false });
    }
    const window = windowAtPoint(point, windows, display.id);
    if (action.windowAutoSelect !== false) {
      return update(base, {
        status: 'ready',
        selection: window ? windowSelection(window) : displaySelection(display),
        hoveredWindowId: window?.id ?? null,
        selectedUiElementId: null,
        activationRequested: false,
      });
    }
    return update(base, {
      status: 'selecting',
      selection: null,
      hoveredWindowId: window?.id ?? null,
      selectedUiElementId: null,
      activationRequested: false,
    });
  }
  if (state.selectedUiElementId !== null) {
    const element = uiElements.find((e) => e.id === state.selectedUiElementId);
    if (element) return update(base, { selection: elementSelection(element, display) });
    return update(base, { status: 'selecting', selection: null, selectedUiElementId: null, activationRequested: false });
  }
  const selection = state.selection;
  if (selection?.kind === 'window') {
    const window = windows.find((w) => w.id === selection.windowId);
    if (window) return update(base, { selection: windowSelection(window), hoveredWindowId: window.id });
    return update(base, { status: 'selecting', selection: null, hoveredWindowId: null, activationRequested: false });
  }
  if (state.hoveredWindowId !== null && !windows.some((w) => w.id === state.hoveredWindowId)) {
    return update(base, { hoveredWindowId: null });
  }
  return base;
}

function nudge(state: CaptureSelectionState, delta: Point): CaptureSelectionState {
  const selection = state.selection;
  // A region still adjustable in the editor moves too, between gestures.
  const movable = state.status === 'ready' || (state.status === 'adjusting' && state.interaction.kind === 'idle');
  if (!movable || !hasFreeRegion(state) || !selection) return state;
  const { framePoints: frame, scaleFactor: scale, pixelSize } = state.display;
  const rect = selection.rectPoints;
  const pixelWidth = Math.round(rect.width * scale);
  const pixelHeight = Math.round(rect.height * scale);
  const clamp = (value: number, high: number) => Math.min(Math.max(value, 0), Math.max(0, high));
  const offsetX = clamp(Math.round((rect.x - frame.x) * scale) + Math.round(delta.x), pixelSize.width - pixelWidth);
  const offsetY = clamp(Math.round((rect.y - frame.y) * scale) + Math.round(delta.y), pixelSize.height - pixelHeight);
  return update(state, {
    selection: regionSelection(state.display.id, {
      x: frame.x + offsetX / scale,
      y: frame.y + offsetY / scale,
      width: rect.width,
      height: rect.height,
    }),
  });
}

function finiteInside(point: Point, rect: Rect): boolean {
  return Number.isFinite(point.x) && Number.isFinite(point.y) && containsPoint(rect, point);
}

export function selectionReducer(state: CaptureSelectionState, action: SelectionAction): CaptureSelectionState {
  switch (action.type) {
    case 'pointerDown':
      return pointerDown(state, action);
    case 'pointerMove': {
      const pointer = interactionPointer(state.interaction);
      if (pointer !== null && pointer !== action.pointerId) return state;
      if (hoverApplies(state, action.windowAutoSelect, action.uiElementAutoSelect)) return hover(state, action);
      return applyPointer(state, action.point, action.regionSnapping, action.forceRegionSnapping, action.regionSelectionEnabled);
    }
    case 'pointerUp': {
      const interaction = state.interaction;
      if (interaction.kind === 'idle' || interaction.pointerId !== action.pointerId) return state;
      if (action.elementDragId !== undefined) {
        const drag = interaction.kind === 'pending' || interaction.kind === 'drawing' ? interaction.elementDrag : undefined;
        if (drag?.id !== action.elementDragId) return state;
      }
      if (interaction.kind === 'pending') return commitClick(state, interaction, action.point, action);
      return finishDrag(state, action.point, action.regionSnapping, action.forceRegionSnapping, action.captureAfterCommit);
    }
    case 'pointerCancel': {
      const interaction = state.interaction;
      if (interaction.kind === 'idle' || interaction.pointerId !== action.pointerId) return state;
      if (interaction.kind === 'moving' || interaction.kind === 'resizing') {
        return {
          ...state,
          selection: regionSelection(state.display.id, interaction.initialRect),
          interaction: IDLE,
          activationRequested: false,
        };
      }
      const keep = state.selection !== null && hasMinimumSize(state.selection.rectPoints);
      return keep
        ? { ...state, status: 'ready', interaction: IDLE, activationRequested: false }
        : { ...state, status: 'selecting', selection: null, selectedUiElementId: null, interaction: IDLE, activationRequested: false };
    }
    case 'replaceTargets':
      return replaceTargets(state, action);
    case 'displayDeactivated':
      if (isFinal(state)) return state;
      return update(state, { ...CLEARED, status: 'selecting' });
    case 'spaceChanged':
      return update(state, { spaceHeld: action.held });
    case 'resetSelection':
      return update(state, { ...CLEARED, status: 'selecting' });
    case 'cancel':
      return update(state, { ...CLEARED, status: 'cancelled' });
    case 'nudge':
      return nudge(state, action.deltaPixels);
    case 'setRegionRect': {
      const onePixel = 1 / state.display.scaleFactor;
      const rect = action.rectPoints;
      if (!hasFreeRegion(state) || state.interaction.kind !== 'idle') return state;
      if (state.status !== 'ready' && state.status !== 'adjusting') return state;
      if (!(rect.width >= onePixel && rect.height >= onePixel) || !containsRect(state.display.framePoints, rect)) return state;
      return update(state, { selection: regionSelection(state.display.id, rect), error: null });
    }
    case 'activateSelection': {
      const selection = state.selection;
      if (state.status !== 'ready' || !selection || state.interaction.kind !== 'idle') return state;
      if (!containsPoint(selection.rectPoints, action.point)) return state;
      return update(state, { activationRequested: true, error: null });
    }
    case 'consumeActivation':
      return update(state, { activationRequested: false });
    case 'confirm':
      if (!state.selection || state.status !== 'ready') return state;
      return { ...state, status: 'capturing', activationRequested: false, error: null, interaction: IDLE };
    case 'captureSucceeded':
      if (state.status !== 'capturing') return state;
      return { ...state, status: action.adjustable ? 'adjusting' : 'editing', error: null };
    case 'captureFailed':
      if (state.status !== 'capturing') return state;
      return { ...state, status: 'ready', error: action.error };
    case 'adjustmentFailed':
      if (state.status !== 'adjusting') return state;
      return {
        ...state,
        selection: regionSelection(state.display.id, action.rectPoints),
        selectedUiElementId: null,
        interaction: IDLE,
        activationRequested: false,
        error: action.error,
      };
    case 'lockSelection':
      if (state.status !== 'adjusting') return state;
      return { ...state, status: 'editing', interaction: IDLE };
    case 'beginElementSelection': {
      if (state.status !== 'selecting' && state.status !== 'ready') return state;
      if (state.interaction.kind !== 'idle' || state.activationRequested || state.spaceHeld || hasFreeRegion(state)) return state;
      if (!finiteInside(action.point, state.display.framePoints)) return state;
      return {
        ...state,
        status: 'selecting',
        selection: null,
        hoveredWindowId: null,
        selectedUiElementId: null,
        interaction: {
          kind: 'drawing',
          anchor: action.point,
          pointerId: action.pointerId,
          elementDrag: { id: action.id, point: action.point, rect: null, input: 'shift' },
        },
      };
    }
    case 'cancelElementSelection': {
      const interaction = state.interaction;
      if (interaction.kind !== 'drawing' || interaction.elementDrag?.input !== 'shift') return state;
      if (interaction.elementDrag.id !== action.id) return state;
      return { ...state, status: 'selecting', selection: null, hoveredWindowId: null, selectedUiElementId: null, interaction: IDLE };
    }
    case 'elementDragModeChanged': {
      const interaction = state.interaction;
      if (interaction.kind !== 'pending' && interaction.kind !== 'drawing') return state;
      if (interaction.pointerId !== action.pointerId) return state;
      const { elementDrag: _dropped, ...rest } = interaction;
      const changed = {
        ...rest,
        ...(action.id !== null ? { elementDrag: { id: action.id, point: action.point, rect: null } } : {}),
      } as Interaction;
      return applyPointer({ ...state, interaction: changed }, action.point, false, false);
    }
    case 'resolveElementDrag': {
      const interaction = state.interaction;
      if (interaction.kind !== 'pending' && interaction.kind !== 'drawing') return state;
      const drag = interaction.elementDrag;
      if (!drag || drag.id !== action.id || !samePoint(drag.point, action.point)) return state;
      const frame = state.display.framePoints;
      const anchor = interaction.anchor;
      if (action.anchorRect && !(containsRect(frame, action.anchorRect) && containsPoint(action.anchorRect, anchor))) {
        return state;
      }
      if (
        action.rect &&
        !(containsRect(frame, action.rect) && containsPoint(action.rect, anchor) && containsPoint(action.rect, action.point))
      ) {
        return state;
      }
      const resolved: ElementDrag = {
        ...drag,
        rect: action.rect,
        ...(action.anchorRect !== undefined ? { anchorRect: action.anchorRect } : {}),
      };
      const withDrag = { ...state, interaction: { ...interaction, elementDrag: resolved } as Interaction };
      const next = applyPointer(withDrag, action.point, false, false);
      return next;
    }
    case 'elementDragModifierChanged':
      return state;
  }
}
