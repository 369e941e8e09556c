// How the pointer changes the selection: a press picks the target under it
// or takes hold of the region to move or resize it, a move draws, moves,
// resizes or hovers, and a release or a click commits. The selection
// reducer's pointer cases; pure, like it.
import { resizeRect, resizeWithSnapping, snapRegion } from '../sizes/SelectionResizeTargets';
import type { Point, Rect, Selection } from '../types';
import {
  clipRect,
  containsPoint,
  containsRect,
  hasMinimumSize,
  keepInside,
  movedPastThreshold,
  rectFromPoints,
  uiElementAtPoint,
  unionRectPoint,
  windowAtPoint,
} from './geometry';
import {
  CLEARED,
  IDLE,
  displaySelection,
  elementSelection,
  hasFreeRegion,
  regionSelection,
  samePoint,
  update,
  windowSelection,
} from './selectionRecords';
import type { CaptureSelectionState, ElementDrag, Interaction, SelectionAction } from './selectionState';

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

export function applyPointer(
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

export function finishDrag(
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

export function commitClick(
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

export function hover(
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

export function hoverApplies(state: CaptureSelectionState, windowAutoSelect: boolean, uiElementAutoSelect: boolean): boolean {
  if (state.interaction.kind !== 'idle') return false;
  if (state.status === 'selecting' && state.selection === null) return true;
  return (
    (windowAutoSelect || uiElementAutoSelect) &&
    state.status === 'ready' &&
    (state.selection?.kind === 'window' || state.selection?.kind === 'display' || state.selectedUiElementId !== null)
  );
}

export function interactionPointer(interaction: Interaction): number | null {
  return interaction.kind === 'idle' ? null : interaction.pointerId;
}

export function pointerDown(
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
