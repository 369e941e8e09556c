// The video editor of one completed recording, shown by the quick editor of
// the recording window and by history editor windows.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useI18n } from '../i18n';
import { EditorIcon } from '../shared/widgets';
import { AutoFocusPanel } from './AutoFocusPanel';
import { CaptionsPanel } from './CaptionsPanel';
import { canSplitAt, keepRange, splitAt } from './clipEdits';
import { CameraCompositionPanel } from './CameraCompositionPanel';
import { shownTools, type ToolId } from './creatorTools';
import { EditorFooter } from './EditorFooter';
import { EditorHeader } from './EditorHeader';
import { MediaSources, MouseDataBanner } from './MediaSources';
import { toggleRole } from './mediaSources';
import { needsMouseData } from './mouseEffects';
import { NarrationPanel, setNarration } from './NarrationPanel';
import { RetakesPanel } from './RetakesPanel';
import { StylePanel } from './StylePanel';
import { ToolRail } from './ToolRail';
import { useDiscard } from './useDiscard';
import { useExportFlows } from './useExportFlows';
import { useNarration } from './useNarration';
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
import { diagnosticsClient as defaultDiagnosticsClient, type EditorPlaybackSample } from '../shared/clients';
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

/** An open menu or dialog owns the keyboard, wherever the focus went. */
function openMenuOrDialog(): boolean {
  return document.querySelector('[role="menu"], [role="dialog"], [role="alertdialog"]') !== null;
}

function typingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  return target instanceof HTMLInputElement && !['button', 'checkbox', 'radio', 'range'].includes(target.type);
}

export default function VideoEditorApp({
  recording,
  recordingClient,
  editorClient = defaultEditorClient,
  diagnosticsClient = defaultDiagnosticsClient,
  onRequestClose,
}: VideoEditorAppProps) {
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
  const narration = useNarration({ sessionId: recording.sessionId, client: editorClient, project });
  const mouseDataMissing = project ? needsMouseData(project, session.interactionUnavailable) : false;
  const exports = useExportFlows({
    sessionId: recording.sessionId,
    client: editorClient,
    recordingClient,
    begin: session.beginActivity,
    end: session.endActivity,
    save: session.savePresent,
    durationMs: duration,
    allowed: narration.readiness === 'ready' && !mouseDataMissing,
  });
  const discard = useDiscard({ sessionId: recording.sessionId, recordingClient, begin: session.beginActivity, end: session.endActivity });
  const [openTool, setOpenTool] = useState<ToolId | null>(null);
  const [confirmingDelete, setConfirmingDelete] = useState(false);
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
    // Diagnostics only: a refused sample changes nothing for the user.
    onQuality: (sample) => void Promise.resolve().then(() => diagnosticsClient.recordEditorPlayback(sample)).catch(() => {}),
  });
  const playbackRef = useRef(playback);
  playbackRef.current = playback;
  const outputEvents = useMemo(() => eventsOnOutput(spans, session.events), [spans, session.events]);
  const followPlan = useMemo(
    () => (project ? buildFollowPlan(project.clips, project.overlays, project.crop, outputEvents.cursor) : null),
    [project, outputEvents],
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

  // A seek the user asks for, on the timeline or with the keys, stops playback:
  // otherwise the next played frame would take the playhead straight back.
  const userSeek = useCallback(
    (timeMs: number) => {
      if (playbackRef.current.playing) playbackRef.current.pause();
      seek(timeMs);
    },
    [seek],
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

  const splitHere = useCallback(() => {
    edit((p) => splitAt(p, playheadRef.current));
  }, [edit]);

  const trimEnd = useCallback(
    (timeMs: number) => {
      const next = edit((p) => keepRange(p, 0, timeMs));
      if (next) seek(Math.min(playheadRef.current, outputDuration(next) - 1));
    },
    [edit, seek],
  );

  const openToolRef = useRef(openTool);
  openToolRef.current = openTool;
  const confirmingRef = useRef(confirmingDelete);
  confirmingRef.current = confirmingDelete;
  const closeTool = useCallback((id: ToolId) => {
    setOpenTool(null);
    document.querySelector<HTMLButtonElement>(`.video-editor__rail button[data-tool="${id}"]`)?.focus();
  }, []);
  const narrationReady = narration.readiness === 'ready';
  const narrationReadyRef = useRef(narrationReady);
  narrationReadyRef.current = narrationReady;

  useEffect(() => {
    if (session.phase.kind !== 'ready') return;
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      const typing = typingTarget(event.target);
      if (event.key === 'Escape') {
        // A text field keeps its own Escape.
        if (typing || confirmingRef.current || session.trimActive) return;
        if (playbackRef.current.playing) {
          event.preventDefault();
          playbackRef.current.pause();
          return;
        }
        if (openToolRef.current !== null && !session.busy) {
          event.preventDefault();
          closeTool(openToolRef.current);
          return;
        }
        if (exports.isExporting()) {
          event.preventDefault();
          exports.cancel();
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
      if (event.key === 'Enter' && (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && !event.repeat) {
        if (confirmingRef.current) return;
        event.preventDefault();
        if (!session.busy) void exports.exportVideo(document.activeElement instanceof HTMLElement ? document.activeElement : null);
        return;
      }
      if (typing) return;
      if (event.key === ' ' && !event.repeat && !event.isComposing && !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey) {
        if (session.trimActive || confirmingRef.current || interactiveTarget(event.target) || openMenuOrDialog()) return;
        event.preventDefault();
        if (!narrationReadyRef.current) return;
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
      userSeek(move());
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [session, duration, userSeek, undo, redo, onRequestClose, versionsExport.cancel, exports.isExporting, exports.cancel, exports.exportVideo, closeTool]);

  const mediaUrl = useMemo(() => (project ? editorClient.videoSource(project.source.path) : ''), [editorClient, project?.source.path]);
  const previewUrl = useMemo(
    () => (narration.previewPath ? editorClient.videoSource(narration.previewPath) : mediaUrl),
    [editorClient, narration.previewPath, mediaUrl],
  );
  const stopPlayback = useCallback(() => {
    if (playbackRef.current.playing) playbackRef.current.pause();
  }, []);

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
  const tools = shownTools({ project, events: session.events, rejectedRanges: session.rejectedRanges });
  return (
    <main className="video-editor" data-video-session={recording.sessionId} data-revision={project.revision}>
      <EditorHeader
        project={project}
        durationMs={duration}
        editorClient={editorClient}
        recordingClient={recordingClient}
        exports={exports}
        busy={locked}
        activityRunning={session.busy}
        exportAllowed={narrationReady && !mouseDataMissing}
        confirmingDelete={confirmingDelete}
        onConfirmingDelete={setConfirmingDelete}
        onDelete={() =>
          void discard.discard().then((gone) => {
            if (!gone) setConfirmingDelete(false);
          })
        }
      />
      <MouseDataBanner project={project} interactionUnavailable={session.interactionUnavailable} disabled={locked} edit={edit} />
      <MediaSources project={project} disabled={locked} edit={edit} onToggleRole={(role) => edit((p) => toggleRole(p, role))} />
      <ToolRail
        tools={tools}
        openTool={openTool}
        titleValues={{ retakes: { count: session.rejectedRanges.length } }}
        disabled={locked}
        onOpen={setOpenTool}
        panels={{
          captions: (
            <CaptionsPanel
              sessionId={recording.sessionId}
              project={project}
              client={editorClient}
              disabled={locked}
              begin={session.beginActivity}
              end={session.endActivity}
              edit={edit}
              seek={seek}
            />
          ),
          audio: <NarrationPanel project={project} narration={narration} disabled={locked} edit={edit} />,
          focus: (
            <AutoFocusPanel
              sessionId={recording.sessionId}
              project={project}
              events={session.events}
              client={editorClient}
              disabled={locked}
              begin={session.beginActivity}
              end={session.endActivity}
              edit={edit}
              seek={seek}
              stopPlayback={stopPlayback}
            />
          ),
          camera: (
            <CameraCompositionPanel
              project={project}
              disabled={locked}
              hasPointerActivity={session.events.some((e) => e.kind === 'click' || e.kind === 'cursor')}
              edit={edit}
            />
          ),
          appearance: <StylePanel project={project} events={session.events} disabled={locked} edit={edit} />,
          versions: (
            <OutputVersionsPanel
              project={project}
              disabled={locked}
              edit={edit}
              versionsExport={{ ...versionsExport, available: canExportVersions(editorClient, project) }}
            />
          ),
          retakes: <RetakesPanel project={project} ranges={session.rejectedRanges} disabled={locked} edit={edit} />,
        }}
      />
      <EditorPreview
        project={project}
        mediaUrl={previewUrl}
        cameraUrl={project.source.camera ? editorClient.videoSource(project.source.camera.path) : null}
        spans={spans}
        playheadMs={playhead}
        followPlan={followPlan ?? buildFollowPlan([], [], project.crop, [])}
        events={outputEvents}
        video={video}
        playing={playback.playing}
        status={playback.status}
        onReady={() => {
          setMediaReady(true);
          playback.markReady();
        }}
        onMediaError={playback.markError}
        onToggle={() => {
          if (!narrationReadyRef.current) return;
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
          disabled={locked || !canSplitAt(project, playhead)}
          onClick={splitHere}
        >
          {t('editor.splitAtPlayhead')}
        </button>
        <button
          type="button"
          className="vl-btn vl-btn--secondary vl-btn--sm"
          aria-keyshortcuts="Space"
          disabled={playback.status !== 'ready' || locked || !narrationReady}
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
        thumbnailsHeld={playback.playing}
        amplitudes={session.amplitudes}
        clock={clock}
        markers={session.markers}
        disabled={session.busy}
        onSeek={userSeek}
        onTrimStart={trimStart}
        onTrimEnd={trimEnd}
        onTrimActive={session.setTrimActive}
      />
      <EditorFooter
        exports={exports}
        narration={narration}
        saving={session.status === 'saving'}
        saveFailed={session.saveFailed}
        status={discard.status}
        error={discard.error ?? session.error}
        busy={session.busy}
        onRetrySave={() => void session.retrySave()}
        onOriginalAudio={() => edit((p) => setNarration(p, null))}
      />
    </main>
  );
}
