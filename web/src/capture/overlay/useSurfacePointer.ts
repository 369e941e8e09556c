// Pointer input on the selection surface, which covers the display: a client
// point becomes global by adding the display's origin. Moves follow the
// pointer with the loupe and the hint, a press and release draw or change the
// selection, a double click in record mode confirms it, and the wheel zooms
// the loupe. Leaving the page deactivates the display.
import { useRef, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent, type WheelEvent as ReactWheelEvent } from 'react';
import type { RefreshContext } from '../CaptureOverlayApp';
import type { PointerOptions, SelectionAction } from '../selection/selectionState';
import { handleFromTarget } from '../sizes/SelectionResizeHandles';
import type { DisplayInfo, Point } from '../types';
import type { SelectionStore } from '../useSelectionStore';
import type { Workflow } from './overlayRules';
import type { DisplayActivation } from './useDisplayActivation';

export type SurfacePointerOptions = {
  display: DisplayInfo;
  workflow: Workflow;
  panelOpen: boolean;
  capturing: boolean;
  /** A released element drag waits for its bounds. */
  dragBusy: boolean;
  /** A Shift selection of elements runs: leaving the page ends it like an idle pointer. */
  shiftSelection: boolean;
  frozen: boolean;
  /** A window was preselected at launch: the pointer entering the page does not end that. */
  preselected: boolean;
  activation: DisplayActivation;
  store: SelectionStore;
  dispatch: (action: SelectionAction) => void;
  options: () => PointerOptions;
  hint: { follow: (point: Point) => void };
  loupe: { point: (relative: Point | null) => void; requestLivePreview: () => Promise<void>; shown: boolean; zoomBy: (deltaY: number) => void };
  refreshContext: RefreshContext;
};

type ClientPoint = { clientX: number; clientY: number };

const outsidePage = (event: ClientPoint) =>
  event.clientX < 0 || event.clientY < 0 || event.clientX >= window.innerWidth || event.clientY >= window.innerHeight;

export function useSurfacePointer(inputs: SurfacePointerOptions) {
  const { display, workflow, panelOpen, capturing, dragBusy, activation, store, dispatch, options, hint, loupe } = inputs;
  const { setActive, activeRef, activate, lastPointer, suppressed, stillResting } = activation;
  const frame = display.framePoints;
  // The pointer whose release starts the recording: an Enter that came while
  // it still held the selection. WebKit queues keys apart from pointer events,
  // so a busy page can see the Enter typed after a release before the release.
  const startOnRelease = useRef<number | null>(null);

  const globalPoint = (event: ClientPoint): Point => ({ x: frame.x + event.clientX, y: frame.y + event.clientY });

  const pointerMoved = (event: ReactPointerEvent, entering: boolean) => {
    if (panelOpen) return;
    const point = globalPoint(event);
    if (!outsidePage(event) && stillResting(point)) return;
    const previous = lastPointer.current;
    const keepSuppressed = entering && inputs.preselected;
    if (!keepSuppressed && (!previous || previous.x !== point.x || previous.y !== point.y)) suppressed.current = false;
    lastPointer.current = point;
    if (outsidePage(event)) {
      setActive(false);
      loupe.point(null);
      const current = store.current();
      if (current.interaction.kind === 'idle' || inputs.shiftSelection) dispatch({ type: 'displayDeactivated' });
      return;
    }
    if (!activeRef.current || entering) activate();
    if (!inputs.frozen) void inputs.refreshContext();
    hint.follow(point);
    loupe.point({
      x: Math.min(Math.max(event.clientX, 0), window.innerWidth - 1),
      y: Math.min(Math.max(event.clientY, 0), window.innerHeight - 1),
    });
    void loupe.requestLivePreview();
    if (!suppressed.current) {
      dispatch({ type: 'pointerMove', point, pointerId: event.pointerId, shiftKey: event.shiftKey, ...options() });
    }
  };

  const onPointerDown = (event: ReactPointerEvent<HTMLElement>) => {
    if (event.button !== 0 || capturing || panelOpen || dragBusy) return;
    event.preventDefault();
    suppressed.current = false;
    const point = globalPoint(event);
    lastPointer.current = point;
    activate();
    loupe.point({ x: event.clientX, y: event.clientY });
    void loupe.requestLivePreview();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    startOnRelease.current = null;
    dispatch({
      type: 'pointerDown',
      point,
      pointerId: event.pointerId,
      shiftKey: event.shiftKey,
      handle: handleFromTarget(event.target),
      ...options(),
    });
  };

  const onPointerUp = (event: ReactPointerEvent<HTMLElement>) => {
    event.currentTarget.releasePointerCapture?.(event.pointerId);
    if (event.button !== 0) return;
    const start = startOnRelease.current === event.pointerId;
    if (start) startOnRelease.current = null;
    const pointer = options();
    dispatch({
      type: 'pointerUp',
      point: globalPoint(event),
      pointerId: event.pointerId,
      shiftKey: event.shiftKey,
      ...pointer,
      captureAfterCommit: pointer.captureAfterCommit || start,
    });
  };

  const onPointerCancel = (event: ReactPointerEvent<HTMLElement>) => {
    event.currentTarget.releasePointerCapture?.(event.pointerId);
    if (startOnRelease.current === event.pointerId) startOnRelease.current = null;
    dispatch({ type: 'pointerCancel', pointerId: event.pointerId });
  };

  const onPointerLeave = (event: ReactPointerEvent<HTMLElement>) => {
    if (!event.relatedTarget || outsidePage(event)) {
      setActive(false);
      loupe.point(null);
    }
  };

  const onDoubleClick = (event: ReactMouseEvent<HTMLElement>) => {
    if (workflow !== 'recording' || event.button !== 0 || panelOpen || handleFromTarget(event.target)) return;
    dispatch({ type: 'activateSelection', point: globalPoint(event) });
  };

  const onWheel = (event: ReactWheelEvent<HTMLElement>) => {
    if (!loupe.shown || panelOpen) return;
    event.preventDefault();
    loupe.zoomBy(event.deltaY);
  };

  return {
    /** The surface's event handlers, to spread on it. */
    handlers: {
      onPointerDown,
      onPointerMove: (event: ReactPointerEvent<HTMLElement>) => pointerMoved(event, false),
      onPointerEnter: (event: ReactPointerEvent<HTMLElement>) => pointerMoved(event, true),
      onPointerLeave,
      onPointerUp,
      onPointerCancel,
      onDoubleClick,
      onWheel,
    },
    startOnRelease,
  };
}
