// The recording health check: live levels of the chosen inputs, a warning when
// the microphone seems to hear the speakers, a short microphone test and the
// free disk space.
import { useEffect, useRef, useState, type ReactElement } from 'react';
import { useI18n, type MessageKey } from '../../i18n';
import type { PermissionStatus } from '../../shared/types';
import type { AudioHealth } from './audioHealth';
import { suspectEcho } from './audioHealth';
import type { InputDevice } from './checkRecordingInputs';
import { useMicrophoneMeter, useSystemAudioMeter, type ReleaseTracker } from './useAudioMeters';

export const MICROPHONE_TEST_MS = 3_000;

export type AudioMonitorClient = {
  sampleSystemAudio?: (displayId: string) => Promise<unknown>;
  recordingAvailableBytes?: () => Promise<number>;
};

export type RecordingAudioMonitorProps = {
  compact: boolean;
  microphoneEnabled: boolean;
  systemAudioEnabled: boolean;
  microphonePermission: PermissionStatus;
  microphoneDevice: Pick<InputDevice, 'id' | 'name'> | null;
  displayId: string | null;
  client: AudioMonitorClient;
  openMicrophoneStream: (device: Pick<InputDevice, 'id' | 'name'>) => Promise<MediaStream>;
  releases?: ReleaseTracker | null;
};

const HEALTH: Readonly<Record<AudioHealth, MessageKey>> = {
  checking: 'recording.audioHealth.checking',
  healthy: 'recording.audioHealth.healthy',
  noInput: 'recording.audioHealth.noInput',
  tooLow: 'recording.audioHealth.tooLow',
  clipping: 'recording.audioHealth.clipping',
};

const finite = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : Number.NaN);

/** The helper's level answer, refused unless both values are real numbers. */
async function systemLevel(sample: (id: string) => Promise<unknown>, displayId: string) {
  const answer = (await sample(displayId)) as { rms?: unknown; peak?: unknown } | null;
  const rms = finite(answer?.rms);
  const peak = finite(answer?.peak);
  if (Number.isNaN(rms) || Number.isNaN(peak)) throw new Error('invalid level');
  return { rms, peak };
}

/** "12.3 GB" from a byte count; "Unknown" for nothing. */
export function diskText(bytes: number | null, t: (key: MessageKey) => string): string {
  if (bytes === null) return t('recording.checking');
  if (!(bytes > 0)) return t('recording.diskUnknown');
  return `${(bytes / 1024 ** 3).toFixed(1)} GB`;
}

export function RecordingAudioMonitor(props: RecordingAudioMonitorProps): ReactElement {
  const { t } = useI18n();
  const { client } = props;
  const micActive = props.microphoneEnabled && props.microphonePermission === 'granted' && props.microphoneDevice !== null;
  const microphone = useMicrophoneMeter({
    active: micActive,
    device: props.microphoneDevice,
    openStream: props.openMicrophoneStream,
    releases: props.releases ?? null,
  });
  const sample = client.sampleSystemAudio;
  const [sampler] = useState(() => (sample ? (id: string) => systemLevel(sample, id) : undefined));
  const system = useSystemAudioMeter({
    active: props.systemAudioEnabled,
    displayId: props.displayId,
    sample: sampler,
    releases: props.releases ?? null,
  });
  const echo = suspectEcho(microphone.samples, system.samples, performance.now());

  const [disk, setDisk] = useState<number | null>(null);
  useEffect(() => {
    if (props.compact || !client.recordingAvailableBytes) return;
    let live = true;
    setDisk(null);
    client.recordingAvailableBytes().then(
      (bytes) => live && setDisk(bytes),
      () => live && setDisk(null),
    );
    return () => {
      live = false;
    };
  }, [props.compact, client]);

  const test = useMicrophoneTest(microphone.stream);

  const meter = (label: MessageKey, state: { level: number; health: AudioHealth }) => (
    <div className="capture-audio-monitor__meter" data-health={state.health}>
      <span>{t(label)}</span>
      <meter aria-label={t(label)} min={0} max={1} value={Math.min(1, Math.max(0, state.level))} />
      <span>{t(HEALTH[state.health])}</span>
    </div>
  );

  return (
    <section className="capture-audio-monitor" aria-label={t('recording.preflightHealth')}>
      {props.systemAudioEnabled ? meter('recording.systemAudioLevel', system) : null}
      {props.microphoneEnabled ? meter('recording.microphoneLevel', microphone) : null}
      {echo ? <p role="status">{t('recording.possibleEcho')}</p> : null}
      {!props.compact && props.microphoneEnabled ? (
        <div className="capture-audio-monitor__test">
          <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" disabled={test.recording} onClick={test.start}>
            {test.recording ? t('recording.audioTestRecording') : t('recording.audioTest')}
          </button>
          {test.url ? <audio controls src={test.url} aria-label={t('recording.audioTestPlayback')} /> : null}
          {test.failed ? <p role="alert">{t('recording.audioTestFailed')}</p> : null}
        </div>
      ) : null}
      {!props.compact ? (
        <>
          <p>{t('recording.diskRemaining', { value: diskText(disk, t) })}</p>
          <p>{t('recording.notificationWarning')}</p>
        </>
      ) : null}
    </section>
  );
}

/** Three seconds of the meter's own stream, played back from memory. */
function useMicrophoneTest(stream: MediaStream | null) {
  const [recording, setRecording] = useState(false);
  const [failed, setFailed] = useState(false);
  const [url, setUrl] = useState<string | null>(null);
  const recorder = useRef<MediaRecorder | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      clearTimeout(timer.current);
      if (recorder.current?.state === 'recording') recorder.current.stop();
    };
  }, []);
  useEffect(() => () => {
    if (url) URL.revokeObjectURL(url);
  }, [url]);

  const start = () => {
    if (recording) return;
    setFailed(false);
    if (!stream || typeof MediaRecorder === 'undefined') {
      setFailed(true);
      return;
    }
    let media: MediaRecorder;
    try {
      media = new MediaRecorder(stream);
    } catch {
      setFailed(true);
      return;
    }
    const chunks: Blob[] = [];
    let errored = false;
    media.ondataavailable = (event) => {
      if (event.data.size > 0) chunks.push(event.data);
    };
    media.onerror = () => {
      errored = true;
    };
    media.onstop = () => {
      recorder.current = null;
      if (!alive.current) return;
      setRecording(false);
      if (errored || chunks.length === 0) {
        setFailed(true);
        return;
      }
      setUrl(URL.createObjectURL(new Blob(chunks, { type: media.mimeType || chunks[0]!.type })));
    };
    try {
      media.start();
    } catch {
      setFailed(true);
      return;
    }
    recorder.current = media;
    setRecording(true);
    timer.current = setTimeout(() => {
      if (media.state === 'recording') media.stop();
    }, MICROPHONE_TEST_MS);
  };
  return { recording, failed, url, start };
}
