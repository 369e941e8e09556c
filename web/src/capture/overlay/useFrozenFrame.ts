// The still image of the display that a frozen capture selects on, and the
// one signal that lets the native side show the window: sent once the still
// image is drawn or could not be had, and at once when the screen stays live.
// The user may give up a still image that failed for the live screen.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useI18n } from '../../i18n';
import type { CaptureClient } from '../captureClient';
import { useMounted } from '../useMounted';

export type FrozenFrame = { sourcePath: string; colorSpace: string };

export type FrozenFrameOptions = {
  client: CaptureClient;
  captureSessionId: string;
  displayId: string;
  /** The launch asks for a frozen screen. */
  requested: boolean;
  /** Runs two frames after the page is ready (once its first paint is out of the way), for work that may wait. */
  afterReady: (() => void) | null;
};

export function useFrozenFrame({ client, captureSessionId, displayId, requested, afterReady }: FrozenFrameOptions) {
  const { t } = useI18n();
  const mounted = useMounted();
  const [forceLive, setForceLive] = useState(false);
  const [frame, setFrame] = useState<FrozenFrame | null>(null);
  const [error, setError] = useState<string | null>(null);
  const readySent = useRef(false);

  const sendReady = useCallback(() => {
    if (readySent.current) return;
    readySent.current = true;
    client.captureOverlayReady(captureSessionId, displayId).catch(() => {});
    if (afterReady) requestAnimationFrame(() => requestAnimationFrame(afterReady));
  }, [client, captureSessionId, displayId, afterReady]);

  useEffect(() => {
    if (!requested) {
      sendReady();
      return;
    }
    client.frozenCapture(captureSessionId, displayId).then(
      (captured) => {
        if (!mounted.current) return;
        setFrame({ sourcePath: captured.sourcePath, colorSpace: captured.colorSpace ?? 'srgb' });
      },
      () => {
        if (!mounted.current) return;
        setError(t('capture.freezeUnavailable'));
        sendReady();
      },
    );
    // Once, for the page's launch.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return {
    /** Selecting on the still image: asked for, and not given up for the live screen. */
    frozen: requested && !forceLive,
    frame,
    error,
    imageLoaded: sendReady,
    imageFailed: () => {
      setError(t('capture.freezeUnavailable'));
      sendReady();
    },
    chooseLiveScreen: () => {
      setForceLive(true);
      setFrame(null);
      setError(null);
    },
  };
}
