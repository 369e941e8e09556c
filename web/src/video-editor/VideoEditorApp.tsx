// The video editor of one completed recording, shown by the quick editor of
// the recording window and by history editor windows.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useI18n } from '../i18n';
import { EditorIcon } from '../shared/widgets';
import { keepRange } from './clipEdits';
import { CameraCompositionPanel } from './CameraCompositionPanel';
import { changeCamera } from './cameraComposition';
import { EditorPreview } from './EditorPreview';
import { OutputVersionsPanel } from './OutputVersionsPanel';
import { createPlayheadClock } from './playheadClock';
import { FRAME_MS, Timeline } from './Timeline';
import { buildFollowPlan } from './followPlan';
import { formatTime } from './timeFormat';
import { eventsOnOutput, outputDuration } from './timeMapping';
import { usePreviewPlayback } from './usePreviewPlayback';
import { useEditorSession, type EditorRecordingClient } from './useEditorSession';
import { videoEditorClient as defaultEditorClient, type VideoEditorClient } from './videoEditorClient';
import { canExportVersions, useVersionsExport } from './versionsExport';
import type { EditorPlaybackSample } from '../shared/clients';
import './videoEditor.css';

export type VideoEditorAppProps = {
  recording: { sessionId: string };
  recordingClient: EditorRecordingClient;
  editorClient?: VideoEditorClient;
  diagnosticsClient?: { recordEditorPlayback(sample: EditorPlaybackSample): Promise<unknown> };
  onRequestClose?: () => void;
};

const SHIFT_STEP_MS = 5000;

/** Space belongs to a focused control: it presses buttons and ticks boxes. */
function interactiveTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement) || target === document.body) return false;
  return target.closest('a[href], button, input, select, textarea, summary, [contenteditable], [role="button"], [role="slider"], [role="checkbox"], [role="menuitem"], [role="dialog"], [tabindex]') !== null;
}

function typingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  return target instanceof HTMLInputElement && !['button', 'checkbox', 'radio', 'range'].includes(target.type);
}

export default function VideoEditorApp({ recording, recordingClient, editorClient = defaultEditorClient, onRequestClose }: VideoEditorAppProps) {
  const { t } = useI18n();
  const session = useEditorSession({ sessionId: recording.sessionId, editorClient, recordingClient });
  const { project, spans, duration, edit, undo, redo } = session;
  const [clock] = useState(() => createPlayheadClock(0));
  const [playhead, setPlayheadState] = useState(0);
  const playheadRef = useRef(0);
  const [mediaReady, setMediaReady] = useState(false);
  const versionsExport = useVersionsExport({
    sessionId: recording.sessionId,
    client: editorClient,
    begin: () => session.beginActivity('versions'),
    end: session.endActivity,
    save: session.savePresent,
    project,
  });
  const video = useRef<HTMLVideoElement | null>(null);
  const [playbackError, setPlaybackError] = useState(false);
  const playback = usePreviewPlayback({
    video,
    spans,
    clips: project?.clips ?? [],
    trackRoles: project?.source.audioTracks.map((track) => track.role) ?? [],
    playheadMs: playhead,
    durationMs: duration,
    onPlayhead: (timeMs) => {
      playheadRef.current = timeMs;
      setPlayheadState(timeMs);
    },
    onPlaybackError: () => setPlaybackError(true),
  });
  const playbackRef = useRef(playback);
  playbackRef.current = playback;
  const followPlan = useMemo(
    () => (project ? buildFollowPlan(project.clips, project.overlays, project.crop, eventsOnOutput(spans, session.events).cursor) : null),
    [project, spans, session.events],
  );
  const versionsPhase = useRef(versionsExport.phase);
  versionsPhase.current = versionsExport.phase;

  const seek = useCallback(
    (timeMs: number) => {
      const time = Math.min(duration, Math.max(0, timeMs));
      playheadRef.current = time;
      setPlayheadState(time);
    },
    [duration],
  );

  useEffect(() => {
    if (session.phase.kind === 'ready') seek(0);
    // Only a new load puts the playhead back at the start.
  }, [session.phase.kind]);

  // A shorter project never leaves the playhead past its end.
  useEffect(() => {
    if (playheadRef.current > duration) seek(duration);
  }, [duration, seek]);

  useEffect(() => clock.publish(playhead), [clock, playhead]);

  const trimStart = useCallback(
    (timeMs: number) => {
      const next = edit((p) => keepRange(p, timeMs, outputDuration(p)));
      if (next) seek(Math.min(Math.max(0, playheadRef.current - timeMs), outputDuration(next) - 1));
    },
    [edit, seek],
  );

  const trimEnd = useCallback(
    (timeMs: number) => {
      const next = edit((p) => keepRange(p, 0, timeMs));
      if (next) seek(Math.min(playheadRef.current, outputDuration(next) - 1));
    },
    [edit, seek],
  );

  useEffect(() => {
    if (session.phase.kind !== 'ready') return;
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      const typing = typingTarget(event.target);
      if (event.key === 'Escape') {
        if (playbackRef.current.playing) {
          event.preventDefault();
          playbackRef.current.pause();
          return;
        }
        if (versionsPhase.current !== null) {
          event.preventDefault();
          void versionsExport.cancel();
          return;
        }
        if (!session.busy && onRequestClose) {
          event.preventDefault();
          onRequestClose();
        }
        return;
      }
      if (typing) return;
      if (event.key === ' ' && !event.repeat && !event.isComposing && !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey) {
        if (session.trimActive || interactiveTarget(event.target)) return;
        event.preventDefault();
        setPlaybackError(false);
        playbackRef.current.toggle();
        return;
      }
      const key = event.key.toLowerCase();
      if ((event.ctrlKey || event.metaKey) && !event.altKey && key === 'z') {
        event.preventDefault();
        if (session.isBlocked()) return;
        if (event.shiftKey) redo();
        else undo();
        return;
      }
      if (event.ctrlKey || event.altKey || event.metaKey || session.trimActive) return;
      const step = event.shiftKey ? SHIFT_STEP_MS : FRAME_MS;
      const moves: Record<string, () => number> = {
        ArrowLeft: () => playheadRef.current - step,
        ArrowRight: () => playheadRef.current + step,
        Home: () => 0,
        End: () => duration,
      };
      const move = moves[event.key];
      if (!move) return;
      event.preventDefault();
      seek(move());
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [session, duration, seek, undo, redo, onRequestClose, versionsExport.cancel]);

  const mediaUrl = useMemo(() => (project ? editorClient.videoSource(project.source.path) : ''), [editorClient, project?.source.path]);

  if (session.phase.kind === 'opening') {
    return (
      <main className="video-editor video-editor--message" role="status" data-video-session={recording.sessionId}>
        {t('video.opening')}
      </main>
    );
  }
  if (session.phase.kind === 'failed' || !project) {
    const message = session.phase.kind === 'failed' ? session.phase.message : t('video.projectUnavailable');
    return (
      <main className="video-editor video-editor--message" data-video-session={recording.sessionId}>
        <p role="alert">{message}</p>
        <button type="button" className="vl-btn vl-btn--secondary" onClick={session.retryLoad}>
          {t('video.retry')}
        </button>
      </main>
    );
  }

  const locked = session.busy || session.trimActive;
  return (
    <main className="video-editor" data-video-session={recording.sessionId} data-revision={project.revision}>
      <EditorPreview
        project={project}
        mediaUrl={mediaUrl}
        cameraUrl={project.source.camera ? editorClient.videoSource(project.source.camera.path) : null}
        spans={spans}
        playheadMs={playhead}
        followPlan={followPlan ?? buildFollowPlan([], [], project.crop, [])}
        video={video}
        playing={playback.playing}
        status={playback.status}
        onReady={() => {
          setMediaReady(true);
          playback.markReady();
        }}
        onMediaError={playback.markError}
        onToggle={() => {
          setPlaybackError(false);
          playback.toggle();
        }}
        onRetry={playback.retry}
        onCameraChange={locked ? undefined : (layer) => edit((p) => changeCamera(p, layer))}
      />
      <div className="video-editor__controls">
        <span className="video-editor__trim-label" title={t('video.trimHint')}>
          {t('editor.trim')}
        </span>
        <button type="button" className="vl-icon-btn" aria-label={t('video.undo')} title={t('video.undo')} disabled={!session.canUndo || locked} onClick={undo}>
          <EditorIcon name="undo" />
        </button>
        <button type="button" className="vl-icon-btn" aria-label={t('video.redo')} title={t('video.redo')} disabled={!session.canRedo || locked} onClick={redo}>
          <EditorIcon name="redo" />
        </button>
        <button
          type="button"
          className="vl-btn vl-btn--secondary vl-btn--sm"
          aria-keyshortcuts="Space"
          disabled={playback.status !== 'ready' || locked}
          onClick={() => {
            setPlaybackError(false);
            playback.toggle();
          }}
        >
          {playback.playing ? t('editor.pausePreview') : t('editor.playPreview')}
        </button>
        <span className="video-editor__time">{`${formatTime(playhead)} / ${formatTime(duration)}`}</span>
      </div>
      {playbackError ? <p role="alert">{t('editor.previewError')}</p> : null}
      <Timeline
        project={project}
        spans={spans}
        mediaUrl={mediaUrl}
        thumbnailsEnabled={mediaReady}
        amplitudes={session.amplitudes}
        clock={clock}
        markers={session.markers}
        disabled={session.busy}
        onSeek={seek}
        onTrimStart={trimStart}
        onTrimEnd={trimEnd}
        onTrimActive={session.setTrimActive}
      />
      <aside className="video-editor__panels">
        <OutputVersionsPanel
          project={project}
          disabled={locked}
          edit={edit}
          versionsExport={{ ...versionsExport, available: canExportVersions(editorClient, project) }}
        />
        <CameraCompositionPanel
          project={project}
          disabled={locked}
          hasPointerActivity={session.events.some((e) => e.kind === 'click' || e.kind === 'cursor')}
          edit={edit}
        />
      </aside>
      <footer className="video-editor__footer">
        {session.status === 'saving' ? <p role="status">{t('video.saving')}</p> : null}
        {session.error ? <p role="alert">{session.error}</p> : null}
        {session.saveFailed ? (
          <p className="video-editor__save-failed" role="alert">
            {t('video.saveFailed')}
            <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" onClick={() => void session.retrySave()} disabled={session.busy}>
              {t('video.retrySave')}
            </button>
          </p>
        ) : null}
      </footer>
    </main>
  );
}
