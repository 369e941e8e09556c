// The header's exports: the edited MP4, a GIF and the capture folder with all
// materials. Each claims the editor for its run, saves the present project
// first and reports one status or error line; a video or GIF export can be
// cancelled once while it runs.
import { useCallback, useEffect, useRef, useState } from 'react';
import { translateCurrent } from '../shared/translateCurrent';
import { failureMessage } from './editorErrors';
import type { Activity, EditorRecordingClient } from './useEditorSession';
import type { ExportOutcome, VideoEditProject } from './types';
import type { VideoEditorClient } from './videoEditorClient';

/** What the interface tells about a GIF; only the duration is enforced here, the helper enforces the rest. */
export const GIF_LIMITS = {
  maximumDurationMs: 15_000,
  maximumLongestEdge: 720,
  framesPerSecond: 10,
  maximumFrameCount: 150,
  maximumOutputBytes: 25 * 1024 * 1024,
} as const;

export const gifDurationAllowed = (durationMs: number): boolean => durationMs <= GIF_LIMITS.maximumDurationMs;

export type ExportKind = 'video' | 'gif' | 'materials';
export type ExportPhase = 'running' | 'cancelling';

type GifClient = Required<Pick<VideoEditorClient, 'exportGifProject' | 'chooseGifExportDestination' | 'defaultGifExportName'>>;

export function hasGifExport(client: Partial<VideoEditorClient>): client is VideoEditorClient & GifClient {
  return Boolean(client.exportGifProject && client.chooseGifExportDestination && client.defaultGifExportName);
}

export function hasMaterialsExport(client: EditorRecordingClient): boolean {
  return Boolean(client.chooseCaptureExportDirectory && client.exportCaptureFolder);
}

export type ExportFlowOptions = {
  sessionId: string;
  client: VideoEditorClient;
  recordingClient: EditorRecordingClient;
  /** Claims the editor for an activity; false while another one runs or a trim is dragged. */
  begin(activity: Activity): boolean;
  end(): void;
  save(): Promise<VideoEditProject>;
  durationMs: number;
  /** False while narration audio is not ready or the mouse data is missing. */
  allowed: boolean;
  newOperationId?: () => string;
};

type Operation = { kind: ExportKind; id: string; cancelled: boolean };

const uuid = () => globalThis.crypto.randomUUID();

function restoreFocus(element: HTMLElement | null) {
  if (element && element.isConnected) element.focus();
}

export function useExportFlows({ sessionId, client, recordingClient, begin, end, save, durationMs, allowed, newOperationId = uuid }: ExportFlowOptions) {
  const [phase, setPhaseState] = useState<ExportPhase | null>(null);
  const [kind, setKind] = useState<ExportKind | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const operation = useRef<Operation | null>(null);
  const allowedRef = useRef(allowed);
  allowedRef.current = allowed;

  const setPhase = (next: ExportPhase | null) => setPhaseState(next);

  const finish = (restoreTo: HTMLElement | null) => {
    operation.current = null;
    setPhase(null);
    setKind(null);
    end();
    restoreFocus(restoreTo);
  };

  /** Runs a video or GIF export; `restoreTo` gets the focus back when it ends. */
  const run = useCallback(
    async (which: 'video' | 'gif', restoreTo: HTMLElement | null) => {
      if (!allowedRef.current || operation.current) return;
      if (which === 'gif' && !hasGifExport(client)) return;
      if (which === 'gif' && !gifDurationAllowed(durationMs)) {
        setStatus(null);
        setError(translateCurrent('editor.gifDurationLimit'));
        return;
      }
      if (!begin('chooseExport')) return;
      setStatus(null);
      setError(null);
      let destination: string | null;
      try {
        if (which === 'gif') {
          const gif = client as GifClient;
          destination = await gif.chooseGifExportDestination(await gif.defaultGifExportName());
        } else destination = await client.chooseExportDestination(await client.defaultExportName());
      } catch (failure) {
        end();
        setError(failureMessage(failure));
        restoreFocus(restoreTo);
        return;
      }
      end();
      if (!destination) {
        restoreFocus(restoreTo);
        return;
      }
      if (!begin(which === 'gif' ? 'exportGif' : 'export')) return;
      // The identifier exists before the save, so a cancel during the save
      // reaches the helper as an early cancel of this export.
      const op: Operation = { kind: which, id: newOperationId(), cancelled: false };
      operation.current = op;
      setKind(which);
      setPhase('running');
      try {
        const saved = await save();
        const exportFn = which === 'gif' ? (client as GifClient).exportGifProject : client.exportProject;
        const outcome: ExportOutcome = await exportFn(sessionId, saved, destination, op.id);
        const done = which === 'gif' ? 'editor.gifExported' : 'editor.exported';
        setStatus(translateCurrent(outcome === 'cancelled' ? 'editor.exportCancelled' : done));
      } catch (failure) {
        if (op.cancelled) setStatus(translateCurrent('editor.exportCancelled'));
        else setError(failureMessage(failure));
      } finally {
        if (operation.current === op) finish(restoreTo);
      }
    },
    [client, sessionId, begin, end, save, durationMs, newOperationId],
  );

  const exportMaterials = useCallback(
    async (restoreTo: HTMLElement | null) => {
      const { chooseCaptureExportDirectory, exportCaptureFolder } = recordingClient;
      if (!chooseCaptureExportDirectory || !exportCaptureFolder || operation.current || !begin('chooseExport')) return;
      setStatus(null);
      setError(null);
      let folder: string | null;
      try {
        folder = await chooseCaptureExportDirectory();
      } catch (failure) {
        folder = null;
        setError(failureMessage(failure));
      }
      end();
      if (!folder || !begin('exportMaterials')) {
        restoreFocus(restoreTo);
        return;
      }
      const op: Operation = { kind: 'materials', id: newOperationId(), cancelled: false };
      operation.current = op;
      setKind('materials');
      setPhase('running');
      try {
        await exportCaptureFolder(sessionId, folder);
        setStatus(translateCurrent('editor.materialsExported'));
      } catch (failure) {
        setError(failureMessage(failure));
      } finally {
        if (operation.current === op) finish(restoreTo);
      }
    },
    [recordingClient, sessionId, begin, end, newOperationId],
  );

  /** Asks the helper once to stop the running video or GIF export; true when a cancel was sent. */
  const cancel = useCallback((): boolean => {
    const op = operation.current;
    if (!op || op.kind === 'materials' || op.cancelled) return false;
    op.cancelled = true;
    setPhase('cancelling');
    client.cancelExport(sessionId, op.id).catch(() => {
      if (operation.current !== op) return;
      op.cancelled = false;
      setPhase('running');
    });
    return true;
  }, [client, sessionId]);

  const cancellable = phase !== null && kind !== 'materials';
  const isExporting = useCallback(() => operation.current !== null && operation.current.kind !== 'materials', []);

  // An export must not go on writing after its editor has closed.
  useEffect(
    () => () => {
      const op = operation.current;
      if (op && op.kind !== 'materials' && !op.cancelled) void client.cancelExport(sessionId, op.id).catch(() => {});
      operation.current = null;
    },
    [client, sessionId],
  );

  return {
    phase,
    kind,
    status,
    error,
    cancellable,
    isExporting,
    exportVideo: (restoreTo: HTMLElement | null) => run('video', restoreTo),
    exportGif: (restoreTo: HTMLElement | null) => run('gif', restoreTo),
    exportMaterials,
    cancel,
  };
}

export type ExportFlows = ReturnType<typeof useExportFlows>;
