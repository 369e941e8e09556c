// Sits between the overlay's input handlers and the selection reducer: every
// selection action passes through `dispatch`, which starts and ends element
// gestures, asks the native side for element bounds, retries, times out and
// falls back to free drawing. The surface must stay responsive whatever the
// lookups do, so nothing here ever waits on an answer to forward input.
import { clipRect, containsRect, movedPastThreshold, sameRect } from '../selection/geometry';
import { selectionReducer } from '../selection/selectionReducer';
import {
  SHIFT_SELECTION_POINTER_ID,
  type CaptureSelectionState,
  type PointerDownAction,
  type PointerMoveAction,
  type PointerUpAction,
  type SelectionAction,
} from '../selection/selectionState';
import type { Point, Rect } from '../types';
import { combineElementBounds, type ElementBounds } from './combineElementBounds';

export type ElementDragStatus = 'idle' | 'resolving' | 'fallback';

export type ElementDragOptions = {
  state: CaptureSelectionState;
  dispatch: (action: SelectionAction) => void;
  /** Element selection can be used at all on this page. */
  available: boolean;
  /** The drag selection setting asks for elements. */
  enabled: boolean;
  resolve: (anchor: Point, point: Point) => Promise<ElementBounds | null>;
  status: (value: ElementDragStatus) => void;
};

export const RETRY_DELAYS_MS = [120, 240] as const;
export const LOOKUP_TIMEOUT_MS = 500;
export const RELEASE_TIMEOUT_MS = 500;

type Timer = ReturnType<typeof setTimeout>;

type Gesture = {
  id: number;
  enabled: boolean;
  input?: 'shift';
  pointerId: number;
  anchor: Point;
  point: Point;
  bounds: Rect;
  retryCount: number;
  retryTimer: Timer | null;
  timer: Timer | null;
  result: { point: Point; rect: Rect | null } | null;
  anchorRect: Rect | null;
  release: PointerUpAction | null;
  clickPointerId: number | null;
};

const samePoint = (a: Point, b: Point) => a.x === b.x && a.y === b.y;

// Synthetic pointer actions of a Shift selection: the interaction is already
// drawing there, so no hover or snapping option matters.
const SYNTHETIC_POINTER = {
  shiftKey: true,
  windowSnapping: false,
  windowAutoSelect: false,
  uiElementAutoSelect: false,
  uiElementSnapping: false,
  preserveUiElementOnMiss: false,
  emptyClickSelectsDisplay: false,
  regionSnapping: false,
  forceRegionSnapping: false,
  regionSelectionEnabled: true,
} as const;

function moveFrom(action: PointerUpAction | PointerDownAction, pointerId: number, point: Point): PointerMoveAction {
  return {
    ...SYNTHETIC_POINTER,
    type: 'pointerMove',
    point,
    pointerId,
    shiftKey: action.shiftKey,
    regionSnapping: action.regionSnapping,
    regionSelectionEnabled: action.regionSelectionEnabled,
    forceRegionSnapping: 'forceRegionSnapping' in action ? action.forceRegionSnapping : false,
  };
}

const ENDING_ACTIONS = new Set<SelectionAction['type']>([
  'cancel',
  'resetSelection',
  'displayDeactivated',
  'confirm',
  'activateSelection',
  'lockSelection',
  'captureSucceeded',
  'captureFailed',
]);

export class ElementDragController {
  #options: () => ElementDragOptions;
  #generation = 0;
  #gesture: Gesture | null = null;
  #inFlight = false;
  #disposed = false;
  #shiftHeld = false;
  #status: ElementDragStatus = 'idle';

  /** `options` is called afresh at every use, so the controller always sees the page's current values. */
  constructor(options: () => ElementDragOptions) {
    this.#options = options;
  }

  get status(): ElementDragStatus {
    return this.#status;
  }

  dispatch(action: SelectionAction): void {
    if (this.#disposed) return;
    if (action.type === 'elementDragModifierChanged') {
      this.#setShiftHeld(action.held, action.point);
      return;
    }
    if (action.type === 'cancelElementSelection') {
      if (this.#gesture?.input === 'shift') this.cancel(true);
      else this.#shiftHeld = false;
      return;
    }
    if (
      !this.#gesture &&
      this.#shiftHeld &&
      (action.type === 'pointerMove' || action.type === 'pointerDown') &&
      action.shiftKey !== false
    ) {
      this.#beginShiftSelection(action.point);
    }

    let current: SelectionAction = action;
    const gesture = this.#gesture;
    if (gesture?.input === 'shift') {
      switch (action.type) {
        case 'confirm':
          if (!gesture.release) {
            const point = gesture.point;
            this.dispatch({ ...SYNTHETIC_POINTER, type: 'pointerDown', point, pointerId: gesture.pointerId });
            this.dispatch({
              ...SYNTHETIC_POINTER,
              type: 'pointerUp',
              point,
              pointerId: gesture.pointerId,
              commitTargetAsRegion: false,
              captureAfterCommit: true,
            });
          }
          return;
        case 'pointerDown':
          if (!gesture.release && gesture.clickPointerId === null) {
            gesture.clickPointerId = action.pointerId;
            this.dispatch(moveFrom(action, gesture.pointerId, action.point));
          }
          return;
        case 'pointerUp':
          if (action.pointerId !== gesture.clickPointerId) return;
          current = { ...action, pointerId: gesture.pointerId };
          break;
        case 'pointerMove':
        case 'pointerCancel':
          current = { ...action, pointerId: gesture.pointerId };
          break;
        default:
          break;
      }
    } else if (current.type === 'pointerDown') {
      this.#pointerDown(current);
      return;
    }

    if ((current.type === 'pointerMove' || current.type === 'pointerUp') && gesture && current.pointerId === gesture.pointerId) {
      this.#gesturePointer(gesture, current);
      return;
    }
    if (current.type === 'pointerCancel' && gesture && current.pointerId === gesture.pointerId) {
      this.cancel(true);
    } else if (ENDING_ACTIONS.has(current.type)) {
      this.cancel(true);
    }
    this.#forward(current);
  }

  /** Ends the gesture; `resetShift` also forgets that Shift is held. */
  cancel(resetShift = false): void {
    const gesture = this.#gesture;
    if (gesture) {
      this.#clearTimers(gesture);
      this.#gesture = null;
      if (gesture.input === 'shift') this.#forward({ type: 'cancelElementSelection', id: gesture.id });
    }
    if (resetShift) this.#shiftHeld = false;
    this.#report('idle');
  }

  dispose(): void {
    this.cancel(true);
    this.#disposed = true;
  }

  #forward(action: SelectionAction): void {
    if (!this.#disposed) this.#options().dispatch(action);
  }

  #report(status: ElementDragStatus): void {
    if (this.#status === status) return;
    this.#status = status;
    if (!this.#disposed) this.#options().status(status);
  }

  #clearTimers(gesture: Gesture): void {
    if (gesture.retryTimer) clearTimeout(gesture.retryTimer);
    if (gesture.timer) clearTimeout(gesture.timer);
    gesture.retryTimer = null;
    gesture.timer = null;
  }

  #newGesture(patch: Partial<Gesture> & Pick<Gesture, 'enabled' | 'pointerId' | 'anchor' | 'point'>): Gesture {
    return {
      id: ++this.#generation,
      bounds: this.#options().state.display.framePoints,
      retryCount: 0,
      retryTimer: null,
      timer: null,
      result: null,
      anchorRect: null,
      release: null,
      clickPointerId: null,
      ...patch,
    };
  }

  #pointerDown(action: PointerDownAction): void {
    if (this.#gesture?.release) return;
    this.cancel(false);
    this.#shiftHeld = action.shiftKey;
    const options = this.#options();
    const predicted = selectionReducer(options.state, action);
    if (!options.available || predicted === options.state || predicted.interaction.kind !== 'pending') {
      this.#forward(action);
      return;
    }
    const gesture = this.#newGesture({
      enabled: options.enabled || this.#shiftHeld,
      pointerId: action.pointerId,
      anchor: action.point,
      point: action.point,
    });
    this.#gesture = gesture;
    this.#forward(gesture.enabled ? { ...action, elementDragId: gesture.id } : action);
    this.#lookup();
  }

  #gesturePointer(gesture: Gesture, action: PointerMoveAction | PointerUpAction): void {
    if (gesture.release) return;
    if (!samePoint(gesture.point, action.point)) {
      gesture.result = null;
      if (gesture.retryTimer) clearTimeout(gesture.retryTimer);
      gesture.retryTimer = null;
      gesture.retryCount = 0;
      gesture.point = action.point;
      this.#report('idle');
    }
    if (gesture.input !== 'shift') {
      this.#shiftHeld = action.shiftKey;
      this.#updateMode();
    }
    const current = this.#gesture;
    if (!current) {
      this.#forward(action);
      return;
    }
    if (!current.enabled) {
      this.#forward(action);
      if (action.type === 'pointerUp') this.#gesture = null;
      return;
    }
    if (action.type === 'pointerMove') {
      this.#forward(action);
      this.#lookup();
      return;
    }
    if (current.input !== 'shift' && !movedPastThreshold(current.anchor, action.point)) {
      this.cancel(false);
      this.#forward(action);
      return;
    }
    this.#forward(moveFrom(action, current.pointerId, action.point));
    current.release = { ...action, pointerId: current.pointerId };
    if (current.retryTimer) {
      clearTimeout(current.retryTimer);
      current.retryTimer = null;
      current.result = null;
    }
    if (current.result && samePoint(current.result.point, action.point)) {
      this.#finish(current, current.result.rect);
      return;
    }
    this.#report('resolving');
    current.timer = setTimeout(() => this.#finish(current, null), RELEASE_TIMEOUT_MS);
    this.#lookup();
  }

  #finish(gesture: Gesture, rect: Rect | null): void {
    if (this.#gesture !== gesture || !gesture.release) return;
    this.#clearTimers(gesture);
    this.#forward({
      type: 'resolveElementDrag',
      id: gesture.id,
      point: gesture.point,
      rect,
      anchorRect: rect ? gesture.anchorRect : null,
    });
    this.#forward({ ...gesture.release, elementDragId: gesture.id });
    this.#gesture = null;
    this.#report(rect ? 'idle' : 'fallback');
  }

  /** Replaces an ordinary gesture by one of the other mode when Shift or the setting asks for it. */
  #updateMode(): void {
    const gesture = this.#gesture;
    if (!gesture || gesture.input === 'shift' || gesture.release) return;
    const options = this.#options();
    const mode = options.available && (options.enabled || this.#shiftHeld);
    if (mode === gesture.enabled) return;
    this.#clearTimers(gesture);
    const next = this.#newGesture({
      enabled: mode,
      pointerId: gesture.pointerId,
      anchor: gesture.anchor,
      point: gesture.point,
      bounds: gesture.bounds,
    });
    this.#gesture = next;
    this.#forward({ type: 'elementDragModeChanged', pointerId: next.pointerId, id: mode ? next.id : null, point: next.point });
    this.#report('idle');
    this.#lookup();
  }

  #setShiftHeld(held: boolean, point: Point | null): void {
    this.#shiftHeld = held;
    const gesture = this.#gesture;
    if (!gesture) {
      if (held && point) this.#beginShiftSelection(point);
      return;
    }
    if (gesture.input === 'shift') {
      if (!held && !gesture.release && gesture.clickPointerId === null) this.cancel(false);
      return;
    }
    this.#updateMode();
  }

  #beginShiftSelection(point: Point): void {
    const options = this.#options();
    if (!options.available || this.#disposed || this.#gesture) return;
    const id = ++this.#generation;
    const action: SelectionAction = { type: 'beginElementSelection', id, point, pointerId: SHIFT_SELECTION_POINTER_ID };
    if (selectionReducer(options.state, action) === options.state) return;
    this.#gesture = {
      ...this.#newGesture({ enabled: true, input: 'shift', pointerId: SHIFT_SELECTION_POINTER_ID, anchor: point, point }),
      id,
    };
    this.#forward(action);
    this.#lookup();
  }

  #lookup(): void {
    const gesture = this.#gesture;
    if (!gesture || !gesture.enabled || this.#inFlight || this.#disposed) return;
    if (gesture.result && samePoint(gesture.result.point, gesture.point)) return;
    this.#inFlight = true;
    const { anchor, point } = gesture;
    let timeout: Timer | undefined;
    const expired = new Promise<null>((resolve) => {
      timeout = setTimeout(() => resolve(null), LOOKUP_TIMEOUT_MS);
    });
    let asked: Promise<ElementBounds | null>;
    try {
      asked = this.#options().resolve(anchor, point);
    } catch {
      asked = Promise.resolve(null);
    }
    void Promise.race([asked.catch(() => null), expired]).then((answer) => {
      clearTimeout(timeout);
      this.#inFlight = false;
      if (this.#disposed) return;
      if (this.#gesture === gesture) this.#answer(gesture, point, answer);
      this.#lookup();
    });
  }

  #answer(gesture: Gesture, point: Point, answer: ElementBounds | null): void {
    const frame = gesture.bounds;
    const combined = combineElementBounds(answer, gesture.anchor, point, frame);
    if (combined && answer) {
      const old = gesture.anchorRect;
      // A more specific element under the anchor wins; a larger one never replaces a smaller one.
      if (!old || (containsRect(old, answer.start) && !sameRect(old, answer.start))) {
        gesture.anchorRect = clipRect(answer.start, frame);
      }
    }
    if (!samePoint(gesture.point, point)) {
      if (gesture.anchorRect) {
        this.#forward({
          type: 'resolveElementDrag',
          id: gesture.id,
          point: gesture.point,
          rect: null,
          anchorRect: gesture.anchorRect,
        });
      }
      return;
    }
    const rect =
      combined && answer && gesture.anchorRect
        ? combineElementBounds({ start: gesture.anchorRect, end: answer.end }, gesture.anchor, point, frame)
        : null;
    if (!rect) gesture.anchorRect = null;
    gesture.result = { point, rect };
    if (gesture.release) {
      this.#finish(gesture, rect);
      return;
    }
    this.#forward({ type: 'resolveElementDrag', id: gesture.id, point, rect, anchorRect: rect ? gesture.anchorRect : null });
    const retrying = !rect && this.#scheduleRetry(gesture);
    this.#report(rect || retrying ? 'idle' : 'fallback');
  }

  #scheduleRetry(gesture: Gesture): boolean {
    const delay = RETRY_DELAYS_MS[gesture.retryCount];
    if (delay === undefined) return false;
    gesture.retryCount += 1;
    gesture.retryTimer = setTimeout(() => {
      gesture.retryTimer = null;
      if (this.#gesture !== gesture || gesture.release) return;
      gesture.result = null;
      this.#lookup();
    }, delay);
    return true;
  }
}
