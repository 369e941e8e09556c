// The page follows the native tracker, which sees the pointer when the page
// does not (over another display, before the first move, through a window's
// input region): the active display changes, the pointer's place on this
// display, and the accessibility element under it. A report that names
// another display deactivates this one.
import type { AccessibilityElementChanged, CaptureClient } from '../captureClient';
import { ACTIVATION_POINTER_ID, TRACKER_POINTER_ID, type PointerOptions, type SelectionAction } from '../selection/selectionState';
import type { DisplayInfo, Point } from '../types';
import type { DisplayActivation } from './useDisplayActivation';
import { useTrackerEvents } from './useTrackerEvents';

export type TrackerFollowingOptions = {
  client: CaptureClient;
  display: DisplayInfo;
  /** The display the capture starts on, when the launch names one: a report from another ends the held preselection. */
  initialDisplayId: string | null;
  activation: DisplayActivation;
  hint: { follow: (point: Point) => void; reset: () => void };
  loupe: { point: (relative: Point | null) => void; requestLivePreview: () => Promise<void> };
  onElement: (payload: AccessibilityElementChanged) => void;
  panelOpen: boolean;
  options: () => PointerOptions;
  dispatch: (action: SelectionAction) => void;
};

export function useTrackerFollowing(inputs: TrackerFollowingOptions): void {
  const { client, display, initialDisplayId, activation, hint, loupe, panelOpen, options, dispatch } = inputs;
  const { setActive, activeRef, lastPointer, suppressed } = activation;
  const frame = display.framePoints;

  const deactivate = () => {
    if (activeRef.current) suppressed.current = false;
    setActive(false);
    hint.reset();
    loupe.point(null);
  };

  useTrackerEvents(client, {
    onActiveDisplay: (id) => {
      if (id === display.id) {
        setActive(true);
        const point = lastPointer.current;
        if (point && !panelOpen && !suppressed.current) {
          dispatch({ type: 'pointerMove', point, pointerId: ACTIVATION_POINTER_ID, shiftKey: false, ...options() });
          hint.follow(point);
        }
      } else {
        deactivate();
        dispatch({ type: 'displayDeactivated' });
      }
    },
    onPointer: (report) => {
      if (initialDisplayId !== null && report.displayId !== initialDisplayId) suppressed.current = false;
      const point = { x: report.x, y: report.y };
      if (suppressed.current && !report.moved) {
        if (report.displayId === display.id) lastPointer.current = point;
        return;
      }
      if (report.moved) suppressed.current = false;
      if (report.displayId !== display.id) {
        if (activeRef.current) {
          deactivate();
          dispatch({ type: 'displayDeactivated' });
        }
        return;
      }
      const dx = point.x - frame.x;
      const dy = point.y - frame.y;
      if (!(dx >= 0 && dx < frame.width && dy >= 0 && dy < frame.height)) return;
      setActive(true);
      lastPointer.current = point;
      if (panelOpen) {
        loupe.point(null);
        return;
      }
      hint.follow(point);
      loupe.point({ x: dx, y: dy });
      void loupe.requestLivePreview();
      dispatch({ type: 'pointerMove', point, pointerId: TRACKER_POINTER_ID, shiftKey: false, ...options() });
    },
    onElement: inputs.onElement,
  });
}
