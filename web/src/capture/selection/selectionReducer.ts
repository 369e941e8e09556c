// The one place the selection of an overlay page changes. Pure: every action
// that does not apply returns the very same state object, which the element
// drag controller and React both rely on to tell "nothing happened" apart.
// The pointer's cases are in pointerGestures.ts.
import type { DisplayInfo, Point, Rect, Selection, UiElementInfo, WindowInfo } from '../types';
import { containsPoint, containsRect, hasMinimumSize, isWindowEligible, uiElementAtPoint, windowAtPoint } from './geometry';
import { applyPointer, commitClick, finishDrag, hover, hoverApplies, interactionPointer, pointerDown } from './pointerGestures';
import {
  CLEARED,
  IDLE,
  displaySelection,
  elementSelection,
  hasFreeRegion,
  isFinal,
  regionSelection,
  samePoint,
  update,
  windowSelection,
} from './selectionRecords';
import type { CaptureSelectionState, ElementDrag, Interaction, SelectionAction } from './selectionState';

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
