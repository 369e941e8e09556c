import { useEffect } from 'react';
import type { UnlistenFn } from '../../shared/bridge';
import type { AccessibilityElementChanged, CaptureClient, PointerTracked } from '../captureClient';
import { useLatest } from '../useLatest';

export type TrackerHandlers = {
  onActiveDisplay: (displayId: string) => void;
  onPointer: (report: PointerTracked) => void;
  onElement: (payload: AccessibilityElementChanged) => void;
};

/** Subscribes once to the three tracker events; the handlers of the latest render receive them. */
export function useTrackerEvents(client: CaptureClient, handlers: TrackerHandlers): void {
  const latest = useLatest(handlers);
  useEffect(() => {
    let live = true;
    const stops: UnlistenFn[] = [];
    const keep = (subscription: Promise<UnlistenFn>) =>
      subscription.then(
        (stop) => {
          if (live) stops.push(stop);
          else stop();
        },
        () => {},
      );
    void keep(client.onActiveDisplayChanged((id) => latest.current.onActiveDisplay(id)));
    void keep(client.onCapturePointerTracked((report) => latest.current.onPointer(report)));
    void keep(client.onAccessibilityElementChanged((payload) => latest.current.onElement(payload)));
    return () => {
      live = false;
      for (const stop of stops) stop();
    };
  }, [client, latest]);
}
