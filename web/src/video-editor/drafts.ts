// The unsaved edits of a session survive a crash of the view in the browser's
// local storage (kept on disk by the shell's persistent website data). A draft
// is only a fallback: anything unexpected in it removes it.
import type { VideoEditProject } from './types';

export const DRAFT_PREFIX = 'velmora:video-editor-draft:';

export type EditorDraft = { schemaVersion: 1; sessionId: string; project: VideoEditProject };

const draftKey = (sessionId: string) => DRAFT_PREFIX + sessionId;

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function acceptedDraft(value: unknown, sessionId: string): EditorDraft | null {
  if (!isObject(value) || value.schemaVersion !== 1 || value.sessionId !== sessionId) return null;
  const project = value.project;
  if (!isObject(project) || project.schemaVersion !== 2) return null;
  const revision = project.revision;
  if (!Number.isSafeInteger(revision) || (revision as number) < 0) return null;
  if (!isObject(project.source) || project.source.sessionId !== sessionId) return null;
  return value as EditorDraft;
}

/** The session's draft, or null; a draft that does not read back is removed. */
export function readDraft(sessionId: string): EditorDraft | null {
  const store = storage();
  if (!store) return null;
  try {
    const text = store.getItem(draftKey(sessionId));
    if (text === null) return null;
    let parsed: unknown = null;
    try {
      parsed = JSON.parse(text);
    } catch {
      parsed = null;
    }
    const draft = acceptedDraft(parsed, sessionId);
    if (!draft) store.removeItem(draftKey(sessionId));
    return draft;
  } catch {
    return null;
  }
}

export function writeDraft(sessionId: string, project: VideoEditProject): void {
  if (project.source.sessionId !== sessionId) return;
  try {
    const draft: EditorDraft = { schemaVersion: 1, sessionId, project };
    storage()?.setItem(draftKey(sessionId), JSON.stringify(draft));
  } catch {
    // A full or refused storage leaves the edits in the view and the autosave.
  }
}

export function removeDraft(sessionId: string): void {
  try {
    storage()?.removeItem(draftKey(sessionId));
  } catch {
    // Nothing to keep consistent: a stale draft is removed on the next opening.
  }
}

/** Removes the draft unless it holds a revision above the given one. */
export function removeDraftUnlessNewer(sessionId: string, revision: number): void {
  const draft = readDraft(sessionId);
  if (draft && draft.project.revision > revision) return;
  removeDraft(sessionId);
}
