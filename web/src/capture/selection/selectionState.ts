// The selection state of one overlay page and the actions that change it.
import type { Handle } from '../sizes/SelectionResizeTargets';
import type { DisplayInfo, Point, Rect, Selection, UiElementInfo, WindowInfo } from '../types';

/** Pointer ids of synthetic input: the page's move on activation, the native tracker, a Shift selection. */
export const ACTIVATION_POINTER_ID = -1;
export const TRACKER_POINTER_ID = -2;
export const SHIFT_SELECTION_POINTER_ID = -3;

export type SelectionStatus = 'selecting' | 'ready' | 'capturing' | 'adjusting' | 'editing' | 'cancelled';

export type ElementDrag = {
  id: number;
  point: Point;
  /** The resolved element rectangle for exactly `point`. */
  rect: Rect | null;
  anchorRect?: Rect | null;
  input?: 'shift';
};

export type Interaction =
  | { kind: 'idle' }
  | {
      kind: 'pending';
      anchor: Point;
      pointerId: number;
      windowId: string | null;
      uiElementId: string | null;
      elementDrag?: ElementDrag;
    }
  | { kind: 'drawing'; anchor: Point; pointerId: number; elementDrag?: ElementDrag }
  | { kind: 'moving'; anchor: Point; initialRect: Rect; pointerId: number }
  | { kind: 'resizing'; handle: Handle; initialRect: Rect; pointerId: number };

export type CaptureSelectionState = {
  display: DisplayInfo;
  windows: WindowInfo[];
  uiElements: UiElementInfo[];
  status: SelectionStatus;
  selection: Selection | null;
  hoveredWindowId: string | null;
  selectedUiElementId: string | null;
  interaction: Interaction;
  spaceHeld: boolean;
  activationRequested: boolean;
  error: string | null;
};

export type PointerOptions = {
  windowSnapping: boolean;
  windowAutoSelect: boolean;
  uiElementAutoSelect: boolean;
  uiElementSnapping: boolean;
  preserveUiElementOnMiss: boolean;
  emptyClickSelectsDisplay: boolean;
  regionSnapping: boolean;
  forceRegionSnapping: boolean;
  commitTargetAsRegion: boolean;
  captureAfterCommit: boolean;
  regionSelectionEnabled: boolean;
};

type PointerBase = { point: Point; pointerId: number; shiftKey: boolean };

export type PointerDownAction = PointerBase &
  Pick<
    PointerOptions,
    'windowSnapping' | 'uiElementSnapping' | 'emptyClickSelectsDisplay' | 'regionSnapping' | 'regionSelectionEnabled'
  > & { type: 'pointerDown'; handle?: Handle | null; elementDragId?: number };

export type PointerMoveAction = PointerBase &
  Pick<
    PointerOptions,
    | 'windowSnapping'
    | 'windowAutoSelect'
    | 'uiElementAutoSelect'
    | 'preserveUiElementOnMiss'
    | 'regionSnapping'
    | 'forceRegionSnapping'
    | 'regionSelectionEnabled'
  > & { type: 'pointerMove' };

export type PointerUpAction = PointerBase &
  Pick<
    PointerOptions,
    'commitTargetAsRegion' | 'captureAfterCommit' | 'regionSnapping' | 'forceRegionSnapping' | 'regionSelectionEnabled'
  > & { type: 'pointerUp'; elementDragId?: number };

export type SelectionAction =
  | PointerDownAction
  | PointerMoveAction
  | PointerUpAction
  | { type: 'pointerCancel'; pointerId: number }
  | {
      type: 'replaceTargets';
      windows: WindowInfo[];
      uiElements: UiElementInfo[];
      point: Point | null;
      autoSelect: boolean;
      windowAutoSelect: boolean;
      preserveUiElementOnMiss: boolean;
    }
  | { type: 'displayDeactivated' }
  | { type: 'spaceChanged'; held: boolean }
  | { type: 'resetSelection' }
  | { type: 'nudge'; deltaPixels: Point }
  | { type: 'setRegionRect'; rectPoints: Rect }
  | { type: 'activateSelection'; point: Point }
  | { type: 'consumeActivation' }
  | { type: 'confirm' }
  | { type: 'captureSucceeded'; adjustable?: boolean }
  | { type: 'captureFailed'; error: string }
  | { type: 'adjustmentFailed'; rectPoints: Rect; error: string }
  | { type: 'lockSelection' }
  | { type: 'cancel' }
  | { type: 'beginElementSelection'; id: number; point: Point; pointerId: number }
  | { type: 'cancelElementSelection'; id: number }
  | { type: 'elementDragModeChanged'; pointerId: number; id: number | null; point: Point }
  | { type: 'resolveElementDrag'; id: number; point: Point; rect: Rect | null; anchorRect?: Rect | null }
  | { type: 'elementDragModifierChanged'; held: boolean; point: Point | null };
