// The recording control window: loading, then the bar, then the quick video
// editor once the recording has completed with a result.
import { lazy, Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { useI18n } from '../i18n';
import { recordingClient } from '../shared/clients';
import { useWindowReady } from '../shared/window';
import { RecordingBar } from './RecordingBar';
import { useCancelRequest } from './useCancelRequest';
import { useShownRecording } from './useShownRecording';
import './recordingControlBar.css';

const VideoEditorApp = lazy(() => import('../video-editor/VideoEditorApp'));

type HistoryEntry = 'filed' | 'failed' | 'failedOnClose';

/**
 * Adds a completed recording to the history once per session and follows the
 * archives the window's close asks for: a failed one refuses that close once,
 * and the window then says why and that closing again leaves the recording in
 * its folder.
 */
function useHistoryEntry(sessionId: string | null): HistoryEntry {
  const ensured = useRef<string | null>(null);
  const [failed, setFailed] = useState<{ sessionId: string; onClose: boolean } | null>(null);
  useEffect(() => {
    if (sessionId === null || ensured.current === sessionId) return;
    ensured.current = sessionId;
    recordingClient
      .ensureRecordingHistory(sessionId)
      .catch(() => setFailed((now) => (now?.sessionId === sessionId ? now : { sessionId, onClose: false })));
  }, [sessionId]);
  useEffect(() => {
    if (sessionId === null) return;
    let unlisten: (() => void) | null = null;
    let gone = false;
    void recordingClient
      .onRecordingHistoryWriteFailed((payload) => {
        if (payload === sessionId) setFailed({ sessionId, onClose: true });
      })
      .then((stop) => {
        if (gone) stop();
        else unlisten = stop;
      });
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [sessionId]);
  if (sessionId === null || failed?.sessionId !== sessionId) return 'filed';
  return failed.onClose ? 'failedOnClose' : 'failed';
}

export default function RecordingControlApp() {
  const { t } = useI18n();
  const [error, setError] = useState<string | null>(null);
  const [cancelDialogOpen, setCancelDialogOpen] = useState(false);
  const started = useRef<() => void>(() => {});
  const recording = useShownRecording(useCallback(() => started.current(), []));
  const snapshot = recording.shown.snapshot;
  const cancelRequests = useCancelRequest(snapshot, recording.current, () => setCancelDialogOpen(true));
  started.current = cancelRequests.start;

  useEffect(() => {
    if (recording.startupError !== null) setError(recording.startupError);
  }, [recording.startupError]);

  const completedId = snapshot?.phase === 'completed' ? (snapshot.result?.sessionId ?? null) : null;
  const historyEntry = useHistoryEntry(completedId);
  useWindowReady(!recording.loading);

  if (recording.loading) {
    return (
      <main className="recording-control recording-control--loading" aria-busy="true">
        {t('recording.loading')}
      </main>
    );
  }
  if (completedId !== null) {
    return (
      <div className="recording-control recording-control--editor">
        {historyEntry !== 'filed' ? (
          <p className="recording-control__warning" role="alert">
            {t(historyEntry === 'failedOnClose' ? 'recording.historyArchiveFailedOnClose' : 'recording.historyArchiveFailed')}
          </p>
        ) : null}
        <Suspense fallback={<div className="recording-control__loading">{t('common.loading')}</div>}>
          <VideoEditorApp
            recording={{ sessionId: completedId }}
            recordingClient={recordingClient}
            onRequestClose={() => void recordingClient.closeRecordingWindow().catch(() => {})}
          />
        </Suspense>
      </div>
    );
  }
  return (
    <RecordingBar
      recording={recording}
      error={error}
      setError={setError}
      cancelDialogOpen={cancelDialogOpen}
      setCancelDialogOpen={setCancelDialogOpen}
    />
  );
}
