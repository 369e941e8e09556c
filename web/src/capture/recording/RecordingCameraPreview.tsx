// The live camera preview of the preflight. A stream from the page's camera
// session is shared with the other previews and never stopped here; one opened
// directly is this preview's own.
import { useEffect, useRef, useState, type ReactElement } from 'react';
import { useI18n, type MessageKey } from '../../i18n';
import { stopTracks, type CameraPreviewSession } from './cameraPreviewSession';
import { CameraPreviewSelectionUnverifiedError, openCameraStream } from './mediaStreams';

export type CameraPreviewState = 'waiting' | 'starting' | 'live' | 'unavailable' | 'selection-unverified';

const TEXTS: Readonly<Record<CameraPreviewState, MessageKey>> = {
  waiting: 'recording.cameraPreviewWaiting',
  starting: 'recording.cameraPreviewStarting',
  live: 'recording.cameraPreviewLive',
  unavailable: 'recording.cameraPreviewUnavailable',
  'selection-unverified': 'recording.cameraPreviewSelectionUnverified',
};

export type RecordingCameraPreviewProps = {
  enabled: boolean;
  overlay?: boolean;
  deviceName: string | null;
  nativeDeviceId: string | null;
  mirrored?: boolean;
  session?: CameraPreviewSession | null;
  openStream?: typeof openCameraStream;
};

export function RecordingCameraPreview({
  enabled,
  overlay = false,
  deviceName,
  nativeDeviceId,
  mirrored = true,
  session = null,
  openStream = openCameraStream,
}: RecordingCameraPreviewProps): ReactElement {
  const { t } = useI18n();
  const video = useRef<HTMLVideoElement | null>(null);
  const [state, setState] = useState<CameraPreviewState>('waiting');
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    // The page configures its session in a layout effect, before this runs.
    if (!enabled) {
      setState('waiting');
      return;
    }
    let live = true;
    let own: MediaStream | null = null;
    setState('starting');
    const opening = session ? session.open(openStream, deviceName, nativeDeviceId) : openStream(deviceName, nativeDeviceId);
    opening.then(
      (stream) => {
        if (!session) own = stream;
        if (!live) {
          stopTracks(own);
          return;
        }
        if (stream.getVideoTracks().length === 0) {
          setState('unavailable');
          return;
        }
        const element = video.current;
        if (element) {
          element.srcObject = stream;
          void element.play?.()?.catch(() => {});
        }
        setState('live');
      },
      (error: unknown) => {
        if (live) setState(error instanceof CameraPreviewSelectionUnverifiedError ? 'selection-unverified' : 'unavailable');
      },
    );
    return () => {
      live = false;
      stopTracks(own);
      if (video.current) video.current.srcObject = null;
    };
  }, [enabled, session, openStream, deviceName, nativeDeviceId, attempt]);

  const failed = state === 'unavailable' || state === 'selection-unverified';
  return (
    <div className={`capture-camera-preview${overlay ? ' capture-camera-preview--overlay' : ''}`} data-state={state}>
      <video
        ref={video}
        aria-label={t('recording.cameraPreview')}
        muted
        playsInline
        autoPlay
        hidden={state !== 'live'}
        style={mirrored ? { transform: 'scaleX(-1)' } : undefined}
      />
      {state === 'live' ? (
        overlay ? null : <span className="capture-camera-preview__badge">{t(TEXTS.live)}</span>
      ) : (
        <p className="capture-camera-preview__state">
          <span aria-hidden="true">●</span> {t(TEXTS[state])}
        </p>
      )}
      {failed ? (
        <button type="button" className="vl-btn vl-btn--ghost vl-btn--sm" onClick={() => setAttempt((n) => n + 1)}>
          {t('recording.cameraPreviewRetry')}
        </button>
      ) : null}
    </div>
  );
}
