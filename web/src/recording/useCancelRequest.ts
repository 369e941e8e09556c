// Cancel confirmations asked for outside the page (the tray): the request is
// kept by the native side until the page takes it, so one made before the page
// loaded is not lost.
import { useCallback, useEffect, useRef } from 'react';
import { recordingClient } from '../shared/clients';
import type { RecordingSnapshot } from '../shared/types';
import { isCancellable } from './phases';

export type CancelRequests = {
  /** Subscribes to requests and takes one at once; call after the first status read. */
  start: () => void;
};

/**
 * @param snapshot the snapshot shown now
 * @param current reads the snapshot shown at the moment a reply arrives
 * @param openDialog opens the cancel confirmation
 */
export function useCancelRequest(
  snapshot: RecordingSnapshot | null,
  current: () => RecordingSnapshot | null,
  openDialog: () => void,
): CancelRequests {
  const pending = useRef<string | null>(null);
  const disposed = useRef(false);
  const stop = useRef<(() => void) | null>(null);
  const open = useRef(openDialog);
  open.current = openDialog;

  // Opens the dialog when the kept request fits what is shown; otherwise the
  // request is dropped on a snapshot change, or kept when it was just taken.
  const settle = useCallback((shown: RecordingSnapshot | null, dropUnfit: boolean) => {
    const id = pending.current;
    if (id === null || shown === null) return;
    if (shown.sessionId === id && isCancellable(shown)) {
      pending.current = null;
      open.current();
    } else if (dropUnfit) {
      pending.current = null;
    }
  }, []);

  const take = useCallback(async () => {
    let id: string | null;
    try {
      id = await recordingClient.takeCancelRecordingRequest();
    } catch {
      return;
    }
    if (disposed.current || id === null) return;
    pending.current = id;
    settle(current(), false);
  }, [current, settle]);

  useEffect(() => settle(snapshot, true), [snapshot, settle]);

  useEffect(() => {
    disposed.current = false;
    return () => {
      disposed.current = true;
      stop.current?.();
      stop.current = null;
    };
  }, []);

  const start = useCallback(() => {
    void (async () => {
      try {
        const unlisten = await recordingClient.onCancelRecordingRequested(() => void take());
        if (disposed.current) unlisten();
        else stop.current = unlisten;
      } catch {
        // Requests then wait for the next take.
      }
      if (!disposed.current) await take();
    })();
  }, [take]);

  return { start };
}
