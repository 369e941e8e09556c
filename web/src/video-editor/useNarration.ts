// The prepared narration audio of the present project. A preparation belongs
// to a key (the session, the strength and the passages that mute the
// microphone); a new key, turning narration off or closing the view cancels
// the one under way, so the helper never works for a project that is gone.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { VideoEditProject } from './types';
import type { VideoEditorClient } from './videoEditorClient';

export type NarrationReadiness = 'ready' | 'loading' | 'failed';

/** The key of the preparation a project needs, or null when narration is off. */
export function narrationKey(sessionId: string, project: VideoEditProject | null): string | null {
  const narration = project?.narrationAudio;
  if (!project || !narration) return null;
  const muted = project.clips.filter((c) => c.mutedRoles.includes('microphone')).map((c) => [c.sourceStartMs, c.sourceEndMs]);
  return JSON.stringify([sessionId, narration.strength, muted]);
}

export type NarrationOptions = {
  sessionId: string;
  client: Pick<VideoEditorClient, 'prepareNarration' | 'cancelNarration'>;
  project: VideoEditProject | null;
  newOperationId?: () => string;
};

const uuid = () => globalThis.crypto.randomUUID();

export function useNarration({ sessionId, client, project, newOperationId = uuid }: NarrationOptions) {
  const key = narrationKey(sessionId, project);
  const [attempt, setAttempt] = useState(0);
  const [prepared, setPrepared] = useState<{ key: string; path: string } | null>(null);
  const [failedKey, setFailedKey] = useState<string | null>(null);
  const [comparing, setComparing] = useState(false);
  const projectRef = useRef(project);
  projectRef.current = project;

  useEffect(() => {
    const current = projectRef.current;
    if (key === null || !current) return;
    const operationId = newOperationId();
    let settled = false;
    setFailedKey((k) => (k === key ? null : k));
    client.prepareNarration(sessionId, operationId, current).then(
      (path) => {
        if (settled) return;
        settled = true;
        setPrepared({ key, path });
      },
      () => {
        if (settled) return;
        settled = true;
        setFailedKey(key);
      },
    );
    return () => {
      if (settled) return;
      settled = true;
      void client.cancelNarration(sessionId, operationId).catch(() => {});
    };
  }, [key, attempt, client, sessionId, newOperationId]);

  const readiness: NarrationReadiness = key === null || prepared?.key === key ? 'ready' : failedKey === key ? 'failed' : 'loading';
  const retry = useCallback(() => setAttempt((n) => n + 1), []);

  return {
    on: key !== null,
    readiness,
    comparing: comparing && key !== null,
    setComparing,
    /** The media the preview plays instead of the source, or null for the source. */
    previewPath: key !== null && readiness === 'ready' && !comparing ? (prepared?.path ?? null) : null,
    retry,
  };
}

export type Narration = ReturnType<typeof useNarration>;
