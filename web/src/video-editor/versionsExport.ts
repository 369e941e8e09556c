// Exporting every output version into one new folder: choose the folder, save
// the project, then let the helper render all versions. Progress and results
// of a replaced operation are ignored.
import { useCallback, useEffect, useRef, useState } from 'react';
import { translateCurrent } from '../shared/translateCurrent';
import { MAX_VERSIONS, versionsOf } from './outputVersions';
import type { VersionProgress, VideoEditProject } from './types';
import type { VideoEditorClient } from './videoEditorClient';

export type VersionsPhase = 'choosing' | 'saving' | 'running' | 'cancelling';

/** The next progress: a message is taken only for this total, in range, and never going back. */
export function acceptProgress(current: VersionProgress, message: unknown, total: number): VersionProgress {
  if (typeof message !== 'object' || message === null) return current;
  const { completed, total: reported } = message as Record<string, unknown>;
  if (reported !== total || !Number.isInteger(completed)) return current;
  const done = completed as number;
  if (done < 0 || done > total || done < current.completed) return current;
  return { completed: done, total };
}

export type VersionsExportClient = Pick<VideoEditorClient, 'chooseVersionDestination' | 'exportVersions' | 'cancelVersionExport'>;

export function canExportVersions(client: Partial<VersionsExportClient>, project: VideoEditProject | null): boolean {
  const count = project ? versionsOf(project).length : 0;
  return Boolean(client.chooseVersionDestination && client.exportVersions && client.cancelVersionExport) && count >= 2 && count <= MAX_VERSIONS;
}

export type VersionsExportOptions = {
  sessionId: string;
  client: Partial<VersionsExportClient>;
  /** Claims the editor for the export; false while another activity runs. */
  begin(): boolean;
  end(): void;
  /** Saves the present project through the save chain and gives what was stored. */
  save(): Promise<VideoEditProject>;
  project: VideoEditProject | null;
  newOperationId?: () => string;
};

const uuid = () => globalThis.crypto.randomUUID();

export function useVersionsExport({ sessionId, client, begin, end, save, project, newOperationId = uuid }: VersionsExportOptions) {
  const [phase, setPhase] = useState<VersionsPhase | null>(null);
  const [progress, setProgress] = useState<VersionProgress>({ completed: 0, total: 0 });
  const [message, setMessage] = useState<{ text: string; failed: boolean } | null>(null);
  const operation = useRef<{ id: string; cancelled: boolean } | null>(null);
  const phaseRef = useRef<VersionsPhase | null>(null);

  const enter = (next: VersionsPhase | null) => {
    phaseRef.current = next;
    setPhase(next);
  };

  const start = useCallback(async () => {
    if (phaseRef.current || !project || !canExportVersions(client, project) || !begin()) return;
    const { chooseVersionDestination, exportVersions } = client as VersionsExportClient;
    const total = versionsOf(project).length;
    const op = { id: newOperationId(), cancelled: false };
    operation.current = op;
    const current = () => operation.current === op;
    setMessage(null);
    setProgress({ completed: 0, total });
    enter('choosing');
    let outcome: 'complete' | 'cancelled' | 'failed';
    try {
      const destination = await chooseVersionDestination();
      if (!destination || op.cancelled) outcome = 'cancelled';
      else {
        enter('saving');
        const saved = await save();
        if (op.cancelled) outcome = 'cancelled';
        else {
          if (current()) enter('running');
          const result = await exportVersions(sessionId, op.id, saved, destination, (m) => {
            if (current()) setProgress((p) => acceptProgress(p, m, total));
          });
          outcome = result === 'complete' ? 'complete' : result === 'cancelled' ? 'cancelled' : 'failed';
        }
      }
    } catch {
      outcome = op.cancelled ? 'cancelled' : 'failed';
    }
    if (!current()) return;
    operation.current = null;
    enter(null);
    end();
    const texts = { complete: 'editor.versionsExported', cancelled: 'editor.versionsCancelled', failed: 'editor.operationError' } as const;
    setMessage({ text: translateCurrent(texts[outcome]), failed: outcome === 'failed' });
  }, [client, project, begin, end, save, sessionId, newOperationId]);

  const cancel = useCallback(async () => {
    const op = operation.current;
    if (!op || op.cancelled || !client.cancelVersionExport) return;
    op.cancelled = true;
    enter('cancelling');
    try {
      await client.cancelVersionExport(sessionId, op.id);
    } catch {
      if (operation.current !== op) return;
      op.cancelled = false;
      enter('running');
      setMessage({ text: translateCurrent('editor.operationError'), failed: true });
    }
  }, [client, sessionId]);

  // Closing the view must not leave the helper rendering into the folder.
  useEffect(
    () => () => {
      const op = operation.current;
      if (op && !op.cancelled) void client.cancelVersionExport?.(sessionId, op.id).catch(() => {});
      operation.current = null;
    },
    [client, sessionId],
  );

  return { phase, progress, message, start, cancel };
}
