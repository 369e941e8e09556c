// Accept, retake and undo while recording: one action at a time, each under one
// abort signal, aborted when the recording can no longer take the change.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useI18n } from '../i18n';
import { recordingClient } from '../shared/clients';
import { formatRecordingDuration } from '../shared/format';
import type { RecordingSnapshot } from '../shared/types';
import { CREATOR_ABORT_PHASES, isControllable } from './phases';
import { bringToPaused, RetakeError, step } from './retakeSteps';

export type CreatorAction = 'accept' | 'retake' | 'undo';

export type CreatorActions = {
  panelOpen: boolean;
  setPanelOpen: (open: boolean) => void;
  working: boolean;
  /** Whether `action` may start now. */
  allowed: (action: CreatorAction) => boolean;
  run: (action: CreatorAction) => void;
};

type Options = {
  snapshot: RecordingSnapshot | null;
  applySameSession: (snapshot: RecordingSnapshot) => void;
  setError: (text: string | null) => void;
  showNotice: (text: string) => void;
};

const lastRange = (snapshot: RecordingSnapshot | null) => snapshot?.rejectedRanges?.at(-1) ?? null;

export function useCreatorActions({ snapshot, applySameSession, setError, showNotice }: Options): CreatorActions {
  const { t } = useI18n();
  const [panelOpen, setPanelOpen] = useState(false);
  const [working, setWorking] = useState(false);
  const running = useRef<AbortController | null>(null);
  const latest = useRef({ applySameSession, setError, showNotice, t });
  latest.current = { applySameSession, setError, showNotice, t };

  const abort = useCallback(() => {
    running.current?.abort();
    running.current = null;
    setWorking(false);
    setPanelOpen(false);
  }, []);

  const sessionId = snapshot?.sessionId ?? null;
  const phase = snapshot?.phase ?? null;
  // The panel belongs to one session and ends with the bar.
  useEffect(() => abort, [sessionId, abort]);
  useEffect(() => {
    if (phase !== null && CREATOR_ABORT_PHASES.has(phase)) abort();
  }, [phase, abort]);

  const allowed = (action: CreatorAction) =>
    isControllable(snapshot) && !working && (action !== 'undo' || lastRange(snapshot) !== null);

  const run = (action: CreatorAction) => {
    if (!snapshot || !allowed(action)) return;
    const id = snapshot.sessionId;
    const range = lastRange(snapshot);
    const controller = new AbortController();
    const { signal } = controller;
    running.current = controller;
    setPanelOpen(false);
    setError(null);
    setWorking(true);

    const perform = async (): Promise<string> => {
      const { t } = latest.current;
      const apply = (next: RecordingSnapshot) => latest.current.applySameSession(next);
      switch (action) {
        case 'accept': {
          const marker = await step(() => recordingClient.markRecording(id, 'accepted'), signal);
          return t('recording.acceptedNotice', { time: formatRecordingDuration(marker.timestampMs) });
        }
        case 'retake': {
          await bringToPaused(recordingClient, id, signal, apply);
          const made = await step(() => recordingClient.prepareRecordingRetake(id), signal);
          return t('recording.retakeReady', { time: formatRecordingDuration(made.startMs) });
        }
        case 'undo': {
          await bringToPaused(recordingClient, id, signal, apply);
          apply(await step(() => recordingClient.undoRecordingRetake(id, range?.id ?? ''), signal));
          return t('recording.retakeUndone');
        }
      }
    };

    void perform().then(
      (notice) => {
        if (!signal.aborted) latest.current.showNotice(notice);
      },
      (error: unknown) => {
        const cancelled = error instanceof RetakeError && error.reason === 'retakeCancelled';
        if (signal.aborted || cancelled) return;
        latest.current.setError(latest.current.t('recording.retakeOperationFailed'));
      },
    ).finally(() => {
      if (running.current !== controller) return;
      running.current = null;
      setWorking(false);
    });
  };

  return { panelOpen, setPanelOpen, working, allowed, run };
}
