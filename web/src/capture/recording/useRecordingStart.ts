// The start of a recording from the overlay page: the countdown, the one start
// command per configuration, the native snapshots that follow, and a cancel
// during the countdown or while the recorder is still starting (the session to
// cancel may only be known once the recorder answers).
import { useCallback, useEffect, useRef, useState } from 'react';
import { recordingStartErrorMessage } from '../../recording';
import type { UnlistenFn } from '../../shared/bridge';
import { asCommandError } from '../../shared/commandError';
import type { RecordingSettings } from '../../shared/defaults';
import type { CaptureRequest, RecordingSnapshot } from '../../shared/types';
import type { DisplayInfo } from '../types';
import {
  canConfigure,
  configured,
  countdownTick,
  initialOverlayRecordingState,
  mergeSnapshot,
  type OverlayRecordingState,
} from './overlayRecordingState';
import { screenName } from './screenName';

export type RecordingStartClient = {
  startRecording: (request: CaptureRequest, settings: RecordingSettings) => Promise<RecordingSnapshot>;
  cancelRecording: (sessionId: string) => Promise<unknown>;
  onRecordingState: (handler: (snapshot: RecordingSnapshot) => void) => Promise<UnlistenFn>;
  closeCaptureOverlays: () => Promise<unknown>;
};

export type RecordingStartOptions = {
  client: RecordingStartClient;
  // Snapshots are only taken in the recording workflow.
  listening: boolean;
  // Stops every preview input; rejects when they do not stop in time.
  releasePreviews: () => Promise<void>;
  // The selection reducer's cancel, which closes the overlays.
  cancelCapture: () => void;
  // The page's display, which the recorded area is on: a failure may name it.
  display: DisplayInfo;
};

export const COUNTDOWN_STEP_MS = 1_000;

export function useRecordingStart({ client, listening, releasePreviews, cancelCapture, display }: RecordingStartOptions) {
  const [recording, setRecordingState] = useState<OverlayRecordingState>(initialOverlayRecordingState);
  const [recordingError, setRecordingError] = useState<string | null>(null);
  const stateRef = useRef(recording);
  const mounted = useRef(true);
  const guards = useRef({ configuration: 0, startIssued: false, cancelRequested: false, cancelSent: false });
  const overlaysClosed = useRef(false);
  const latest = useRef({ client, releasePreviews, cancelCapture, display });
  latest.current = { client, releasePreviews, cancelCapture, display };
  const startError = useCallback(
    (code: string | null | undefined) => recordingStartErrorMessage(code, { screen: screenName(latest.current.display) }),
    [],
  );

  const update = useCallback((next: (state: OverlayRecordingState) => OverlayRecordingState) => {
    stateRef.current = next(stateRef.current);
    setRecordingState(stateRef.current);
  }, []);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const closeOverlaysOnce = useCallback(() => {
    if (overlaysClosed.current) return;
    overlaysClosed.current = true;
    latest.current.client.closeCaptureOverlays().catch(() => {});
  }, []);

  const sendCancel = useCallback((sessionId: string | null) => {
    if (guards.current.cancelSent) return;
    guards.current.cancelSent = true;
    if (sessionId !== null) latest.current.client.cancelRecording(sessionId).catch(() => {});
    latest.current.cancelCapture();
  }, []);

  const takeSnapshot = useCallback(
    (snapshot: RecordingSnapshot) => {
      if (guards.current.cancelRequested) {
        if (snapshot.phase === 'starting' || snapshot.phase === 'recording') sendCancel(snapshot.sessionId);
        else if (snapshot.phase === 'idle' || snapshot.phase === 'failed') sendCancel(null);
        return;
      }
      const before = stateRef.current;
      const after = mergeSnapshot(before, snapshot);
      if (after === before) return;
      if (after.phase === 'failed') setRecordingError(startError(snapshot.error?.code));
      update(() => after);
      if (after.phase === 'recording') closeOverlaysOnce();
    },
    [sendCancel, update, closeOverlaysOnce, startError],
  );

  useEffect(() => {
    if (!listening) return;
    let unlisten: UnlistenFn | null = null;
    let gone = false;
    void client.onRecordingState(takeSnapshot).then((stop) => {
      if (gone) stop();
      else unlisten = stop;
    });
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [listening, client, takeSnapshot]);

  const configure = useCallback(
    (target: CaptureRequest, settings: RecordingSettings): boolean => {
      if (!canConfigure(stateRef.current.phase)) return false;
      guards.current = {
        configuration: guards.current.configuration + 1,
        startIssued: false,
        cancelRequested: false,
        cancelSent: false,
      };
      setRecordingError(null);
      update(() => configured(target, settings));
      return true;
    },
    [update],
  );

  /** A cancel while the recording starts; false when none is under way. */
  const cancel = useCallback((): boolean => {
    const { phase, sessionId } = stateRef.current;
    if (phase === 'countdown') {
      guards.current.cancelRequested = true;
      update(() => initialOverlayRecordingState);
      sendCancel(null);
      return true;
    }
    if (phase === 'starting') {
      guards.current.cancelRequested = true;
      if (sessionId !== null) sendCancel(sessionId);
      return true;
    }
    return false;
  }, [update, sendCancel]);

  useEffect(() => {
    if (recording.phase !== 'countdown') return;
    const timer = setTimeout(() => update(countdownTick), COUNTDOWN_STEP_MS);
    return () => clearTimeout(timer);
  }, [recording.phase, recording.countdownRemaining, update]);

  useEffect(() => {
    if (recording.phase !== 'starting' || guards.current.startIssued) return;
    const { target, settings } = stateRef.current;
    if (!target || !settings) return;
    guards.current.startIssued = true;
    const configuration = guards.current.configuration;
    const current = () => guards.current.configuration === configuration;
    const fail = (failure: unknown) => {
      if (!mounted.current || !current()) return;
      if (guards.current.cancelRequested) {
        sendCancel(null);
        return;
      }
      setRecordingError(startError(asCommandError(failure)?.code));
      update(() => initialOverlayRecordingState);
    };
    void (async () => {
      try {
        await latest.current.releasePreviews();
      } catch (failure) {
        fail(asCommandError(failure) ?? { code: 'recordingPreviewBusy', message: '', recoverable: true });
        return;
      }
      if (!mounted.current || !current()) return;
      if (guards.current.cancelRequested) {
        sendCancel(null);
        return;
      }
      let snapshot: RecordingSnapshot;
      try {
        snapshot = await latest.current.client.startRecording(target, settings);
      } catch (failure) {
        fail(failure);
        return;
      }
      if (!current()) return;
      if (guards.current.cancelRequested) {
        sendCancel(snapshot.sessionId);
        return;
      }
      if (mounted.current) takeSnapshot(snapshot);
    })();
  }, [recording.phase, update, sendCancel, takeSnapshot, startError]);

  return { recording, recordingError, setRecordingError, configure, cancel };
}
