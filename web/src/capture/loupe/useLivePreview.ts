// The live display capture the loupe magnifies outside frozen mode: one
// successful capture per page, retried with growing delays while the loupe is
// wanted, its session discarded as soon as the image is in memory.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { CaptureClient, CapturedImageResult } from '../captureClient';
import { newOperationId } from '../confirm/operationId';
import type { DisplayInfo } from '../types';
import { LIVE_PREVIEW_ATTEMPTS } from './loupeRules';
import type { LoupeLoadState } from './PixelLoupe';

export function retryDelay(attempts: number): number {
  return Math.min(800, 100 * 2 ** (attempts - 1));
}

export function useLivePreview(client: CaptureClient, display: DisplayInfo, enabled: boolean, wanted: () => boolean) {
  const [preview, setPreview] = useState<CapturedImageResult | null>(null);
  const [loadState, setLoadState] = useState<LoupeLoadState>('loading');
  const request = useRef<Promise<void> | null>(null);
  const attempts = useRef(0);
  const operation = useRef<string | null>(null);
  const session = useRef<string | null>(null);
  const retry = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const mounted = useRef(true);
  const wantedRef = useRef(wanted);
  wantedRef.current = wanted;

  const discard = useCallback(() => {
    const id = session.current;
    session.current = null;
    if (id) client.cancelSession(id).catch(() => {});
  }, [client]);

  const requestLivePreview = useCallback((): Promise<void> => {
    if (!enabled || preview) return Promise.resolve();
    if (request.current) return request.current;
    attempts.current += 1;
    setLoadState('loading');
    const id = newOperationId();
    operation.current = id;
    const target = { kind: 'display' as const, displayId: display.id, rectPoints: { ...display.framePoints } };
    request.current = client.captureTarget(target, id).then(
      (result) => {
        operation.current = null;
        if (!mounted.current) {
          client.cancelSession(result.sessionId).catch(() => {});
          return;
        }
        attempts.current = 0;
        session.current = result.sessionId;
        setPreview(result);
      },
      () => {
        operation.current = null;
        request.current = null;
        if (!mounted.current) return;
        setLoadState('unavailable');
        if (attempts.current < LIVE_PREVIEW_ATTEMPTS) {
          retry.current = setTimeout(() => {
            if (mounted.current && wantedRef.current()) void requestLivePreview();
          }, retryDelay(attempts.current));
        }
      },
    );
    return request.current;
  }, [client, display, enabled, preview]);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      clearTimeout(retry.current);
      if (operation.current) client.cancelCapture(operation.current).catch(() => {});
      const id = session.current;
      session.current = null;
      if (id) client.cancelSession(id).catch(() => {});
    };
  }, [client]);

  return {
    preview,
    loadState,
    setLoadState,
    requestLivePreview,
    /** Settles once no live capture for the loupe is in flight. */
    settled: () => (request.current ? request.current.catch(() => {}) : Promise.resolve()),
    imageSettled: discard,
  };
}
