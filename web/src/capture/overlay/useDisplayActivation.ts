// Whether this page's display is the one the user works on, and where the
// pointer was last seen on it. A window preselected at launch stays selected
// ("suppressed" pointer input) until the pointer really moves, so a pointer
// resting where the launch left it does not replace the preselection.
import { useCallback, useRef, useState } from 'react';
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

  /** Makes this display the active one, here and for the native tracker. */
  const activate = useCallback(() => {
    setActive(true);
    client.activateCaptureDisplay(displayId).catch(() => {
      if (mounted.current) setActive(false);
    });
  }, [client, displayId, setActive, mounted]);

  return { active, activeRef, setActive, activate, lastPointer, suppressed };
}

export type DisplayActivation = ReturnType<typeof useDisplayActivation>;
