// One editing session of a recording: loading (with a newer draft saved
// first), the undo history, drafts written before the next paint, autosave
// through the save chain, the waveform and the recorded markers.
import { useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState } from 'react';
import { avoidPointer } from './cameraAvoidance';
import { readDraft, removeDraftUnlessNewer, writeDraft } from './drafts';
import { translateCurrent } from '../shared/translateCurrent';
import { failureMessage } from './editorErrors';
import { pushProject, redoProject, startHistory, undoProject, type ProjectHistory } from './projectHistory';
import { SaveChain } from './saveChain';
import { markersOnOutput, outputSpans, spansDuration } from './timeMapping';
import type { RecordingMarker, RejectedRange, TimelineMarker, VideoEditProject, VideoInteractionEvent } from './types';
import type { VideoEditorClient } from './videoEditorClient';
import { WAVEFORM_SAMPLES } from './waveform';

/** What the editor needs of the recording client. */
export type EditorRecordingClient = {
  recordingMarkers(sessionId: string): Promise<unknown>;
  recordingRejectedRanges?(sessionId: string): Promise<unknown>;
  discardRecording(sessionId: string): Promise<unknown>;
  closeRecordingWindow(): Promise<unknown>;
  chooseCaptureExportDirectory?(): Promise<string | null>;
  exportCaptureFolder?(sessionId: string, parentDirectory: string): Promise<unknown>;
};

export type Activity = 'save' | 'discard' | 'chooseExport' | 'export' | 'exportGif' | 'exportMaterials' | 'focus' | 'captions' | 'versions';

/** Activities during which the project must not change under the running job. */
const LONG_ACTIVITIES: ReadonlySet<Activity> = new Set(['save', 'discard', 'export', 'exportGif', 'exportMaterials', 'focus', 'captions', 'versions']);

export type SessionPhase = { kind: 'opening' } | { kind: 'failed'; message: string } | { kind: 'ready' };

type HistoryAction = { type: 'load'; project: VideoEditProject } | { type: 'push'; project: VideoEditProject } | { type: 'undo' } | { type: 'redo' };

function historyReducer(state: ProjectHistory | null, action: HistoryAction): ProjectHistory | null {
  if (action.type === 'load') return startHistory(action.project);
  if (!state) return state;
  if (action.type === 'push') return pushProject(state, action.project);
  return action.type === 'undo' ? undoProject(state) : redoProject(state);
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null;

function readMarkers(value: unknown): RecordingMarker[] {
  if (!Array.isArray(value)) return [];
  return value.filter((m): m is RecordingMarker => isObject(m) && typeof m.id === 'string' && Number.isFinite(m.timestampMs));
}

function readRanges(value: unknown): RejectedRange[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (r): r is RejectedRange => isObject(r) && typeof r.id === 'string' && Number.isFinite(r.startMs) && Number.isFinite(r.endMs),
  );
}

class ProjectUnavailable extends Error {
  constructor() {
    super(translateCurrent('video.projectUnavailable'));
  }
}

type Loaded = {
  project: VideoEditProject;
  markers: RecordingMarker[];
  rejectedRanges: RejectedRange[];
  events: VideoInteractionEvent[];
  interactionUnavailable: boolean;
};

async function loadSession(sessionId: string, client: VideoEditorClient, recordingClient: EditorRecordingClient): Promise<Loaded> {
  const [stored, markers, ranges] = await Promise.all([
    client.loadProject(sessionId),
    recordingClient.recordingMarkers(sessionId),
    recordingClient.recordingRejectedRanges ? recordingClient.recordingRejectedRanges(sessionId) : Promise.resolve([]),
  ]);
  if (!isObject(stored)) throw new ProjectUnavailable();
  let project = stored;
  const draft = readDraft(sessionId);
  if (draft && draft.project.revision > project.revision) {
    // The last session ended before its edits reached the store.
    project = await client.saveProject(sessionId, draft.project);
    if (!isObject(project)) throw new ProjectUnavailable();
  }
  let events: VideoInteractionEvent[] = [];
  let interactionUnavailable = false;
  if (project.overlays.some((e) => e.kind === 'interaction') && client.loadInteractionEvents) {
    try {
      const loaded = await client.loadInteractionEvents(sessionId);
      events = Array.isArray(loaded) ? loaded : [];
    } catch {
      interactionUnavailable = true;
    }
  }
  const followsCursor = project.overlays.some((e) => e.kind === 'zoom' && e.followCursor === true);
  if (followsCursor && !events.some((e) => e.kind === 'cursor')) interactionUnavailable = true;
  removeDraftUnlessNewer(sessionId, project.revision);
  return { project, markers: readMarkers(markers), rejectedRanges: readRanges(ranges), events, interactionUnavailable };
}

export type EditorSessionOptions = {
  sessionId: string;
  editorClient: VideoEditorClient;
  recordingClient: EditorRecordingClient;
};

export function useEditorSession({ sessionId, editorClient, recordingClient }: EditorSessionOptions) {
  const [phase, setPhase] = useState<SessionPhase>({ kind: 'opening' });
  const [attempt, setAttempt] = useState(0);
  const [history, dispatch] = useReducer(historyReducer, null);
  const [markers, setMarkers] = useState<RecordingMarker[]>([]);
  const [rejectedRanges, setRejectedRanges] = useState<RejectedRange[]>([]);
  const [events, setEvents] = useState<VideoInteractionEvent[]>([]);
  const [interactionUnavailable, setInteractionUnavailable] = useState(false);
  const [amplitudes, setAmplitudes] = useState<number[]>([]);
  const [activity, setActivity] = useState<Activity | null>(null);
  const [trimActive, setTrimActiveState] = useState(false);
  const [saveFailed, setSaveFailed] = useState(false);
  const [status, setStatus] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const chain = useRef<SaveChain | null>(null);

  const eventsRef = useRef(events);
  eventsRef.current = events;
  const present = history?.present ?? null;
  const presentRef = useRef(present);
  presentRef.current = present;
  // Read by handlers that run before the next render: a trim that just ended
  // must let its own edit through.
  const longActivityRef = useRef(false);
  longActivityRef.current = activity !== null && LONG_ACTIVITIES.has(activity);
  const trimRef = useRef(false);
  const activityRef = useRef<Activity | null>(null);
  activityRef.current = activity;
  const isBlocked = useCallback(() => longActivityRef.current || trimRef.current, []);

  useEffect(() => {
    let current = true;
    setPhase({ kind: 'opening' });
    loadSession(sessionId, editorClient, recordingClient).then(
      (loaded) => {
        if (!current) return;
        chain.current?.dispose();
        chain.current = new SaveChain({
          sessionId,
          saveProject: (id, project) => editorClient.saveProject(id, project),
          savedRevision: loaded.project.revision,
          onSaved: () => setSaveFailed(false),
          onAutosaveFailed: () => setSaveFailed(true),
        });
        setMarkers(loaded.markers);
        setRejectedRanges(loaded.rejectedRanges);
        setEvents(loaded.events);
        setInteractionUnavailable(loaded.interactionUnavailable);
        dispatch({ type: 'load', project: loaded.project });
        setPhase({ kind: 'ready' });
      },
      (failure: unknown) => {
        if (!current) return;
        setPhase({ kind: 'failed', message: failureMessage(failure) });
      },
    );
    return () => {
      current = false;
    };
  }, [sessionId, editorClient, recordingClient, attempt]);

  useEffect(() => () => chain.current?.dispose(), []);

  // Written before the next paint, so a crash right after an edit keeps it.
  useLayoutEffect(() => {
    if (!present || !chain.current) return;
    if (present.revision !== chain.current.savedRevision) writeDraft(sessionId, present);
  }, [present, sessionId]);

  useEffect(() => {
    if (present) chain.current?.schedule(present);
  }, [present]);

  // The waveform belongs to the source; a reply for an older request or
  // another file is dropped.
  const sourcePath = present?.source.path ?? null;
  const trackCount = present?.source.audioTracks.length ?? 0;
  useEffect(() => {
    setAmplitudes([]);
    if (sourcePath === null || trackCount === 0) return;
    let current = true;
    editorClient.loadWaveform(sessionId, WAVEFORM_SAMPLES).then(
      (waveform) => {
        if (current && isObject(waveform) && waveform.sourcePath === sourcePath && Array.isArray(waveform.amplitudes)) {
          setAmplitudes(waveform.amplitudes);
        }
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [editorClient, sessionId, sourcePath, trackCount]);

  const spans = useMemo(() => (present ? outputSpans(present.clips) : []), [present]);
  const duration = spansDuration(spans);
  const timelineMarkers: TimelineMarker[] = useMemo(() => markersOnOutput(spans, markers), [spans, markers]);

  /** Runs an edit of the present project; false when it was not taken. */
  const edit = useCallback((change: (project: VideoEditProject) => VideoEditProject): VideoEditProject | null => {
    const current = presentRef.current;
    if (!current || isBlocked()) return null;
    const changed = change(current);
    if (changed === current) return null;
    // An avoiding camera keeps out of the way of the activity on the edited timeline.
    const next = avoidPointer(changed, eventsRef.current);
    presentRef.current = next;
    dispatch({ type: 'push', project: next });
    return next;
  }, [isBlocked]);

  const canUndo = (history?.past.length ?? 0) > 0;
  const canRedo = (history?.future.length ?? 0) > 0;
  const undo = useCallback(() => {
    if (!isBlocked()) dispatch({ type: 'undo' });
  }, [isBlocked]);
  const redo = useCallback(() => {
    if (!isBlocked()) dispatch({ type: 'redo' });
  }, [isBlocked]);

  const setTrimActive = useCallback((active: boolean) => {
    trimRef.current = active;
    setTrimActiveState(active);
  }, []);

  const retrySave = useCallback(async () => {
    const project = presentRef.current;
    if (!project || !chain.current || isBlocked()) return;
    setActivity('save');
    setStatus('saving');
    setError(null);
    try {
      await chain.current.save(project);
      setSaveFailed(false);
      setStatus(null);
    } catch (failure) {
      setStatus(null);
      setError(failureMessage(failure));
    } finally {
      setActivity(null);
    }
  }, [isBlocked]);

  /** Claims the editor for a long job; false while another one runs or a trim is dragged. */
  const beginActivity = useCallback((next: Activity): boolean => {
    if (activityRef.current !== null || trimRef.current) return false;
    activityRef.current = next;
    longActivityRef.current = LONG_ACTIVITIES.has(next);
    setActivity(next);
    return true;
  }, []);

  const endActivity = useCallback(() => {
    activityRef.current = null;
    longActivityRef.current = false;
    setActivity(null);
  }, []);

  /** Saves the present project now, after any save already under way. */
  const savePresent = useCallback(async (): Promise<VideoEditProject> => {
    const project = presentRef.current;
    if (!project || !chain.current) throw new ProjectUnavailable();
    await chain.current.save(project);
    return project;
  }, []);

  const retryLoad = useCallback(() => setAttempt((n) => n + 1), []);

  return {
    phase,
    project: present,
    spans,
    duration,
    markers: timelineMarkers,
    rejectedRanges,
    events,
    interactionUnavailable,
    amplitudes,
    activity,
    busy: activity !== null,
    trimActive,
    saveFailed,
    status,
    error,
    canUndo,
    canRedo,
    edit,
    undo,
    redo,
    setTrimActive,
    retrySave,
    retryLoad,
    isBlocked,
    beginActivity,
    endActivity,
    savePresent,
  };
}
