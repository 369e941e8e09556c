// Whether this page's display is the one the user works on, and where the
// pointer was last seen on it. A window preselected at launch stays selected
// ("suppressed" pointer input) until the pointer really moves, so a pointer
// resting where the launch left it does not replace the preselection. An
// overlay shown again after it was off the screen (a Wayland recording start
// that failed) comes back under a pointer resting on its display: the first
// place the page sees the pointer at does not make the display active, as the
// person has not moved to it; the pointer moving on does.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { CaptureClient } from '../captureClient';
import type { Point } from '../types';
import { useMounted } from '../useMounted';

export type DisplayActivationOptions = {
  client: CaptureClient;
  displayId: string;
  /** Read once, on the first render. */
  initiallyActive: boolean;
  /** A window was preselected at launch: pointer reports are held back until the pointer moves. */
  preselected: boolean;
};

export function useDisplayActivation({ client, displayId, initiallyActive, preselected }: DisplayActivationOptions) {
  const mounted = useMounted();
  const [active, setActiveState] = useState(initiallyActive);
  // Read by listeners registered once, which must see a change before the next render.
  const activeRef = useRef(active);
  const setActive = useCallback((value: boolean) => {
    activeRef.current = value;
    setActiveState(value);
  }, []);
  const lastPointer = useRef<Point | null>(null);
  const suppressed = useRef(preselected);
  /** Hidden since it was last seen: where the pointer is first seen again, and whether it was. */
  const resting = useRef<{ at: Point | null } | null>(null);

  useEffect(() => {
    const onVisibility = () => {
      if (document.visibilityState === 'hidden') resting.current = { at: null };
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => document.removeEventListener('visibilitychange', onVisibility);
  }, []);

  /** Whether a pointer at `point` is still the one resting where the page came back under it. */
  const stillResting = useCallback((point: Point) => {
    const rest = resting.current;
    if (!rest) return false;
    if (rest.at === null) {
      rest.at = point;
      return true;
    }
    if (rest.at.x === point.x && rest.at.y === point.y) return true;
    resting.current = null;
    return false;
  }, []);

  /** Makes this display the active one, here and for the native tracker. */
  const activate = useCallback(() => {
    setActive(true);
    client.activateCaptureDisplay(displayId).catch(() => {
      if (mounted.current) setActive(false);
    });
  }, [client, displayId, setActive, mounted]);

  return { active, activeRef, setActive, activate, lastPointer, suppressed, stillResting };
}

export type DisplayActivation = ReturnType<typeof useDisplayActivation>;
