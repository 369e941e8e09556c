// Undo and redo over whole projects. Revisions only rise: the project that
// undo or redo brings back is stamped one above the one it replaces, so the
// native store, which refuses a lower revision, accepts every step.
import type { VideoEditProject } from './types';

export const HISTORY_LIMIT = 100;

export type ProjectHistory = {
  past: VideoEditProject[];
  present: VideoEditProject;
  future: VideoEditProject[];
};

export function startHistory(project: VideoEditProject): ProjectHistory {
  return { past: [], present: project, future: [] };
}

const sameProject = (a: VideoEditProject, b: VideoEditProject) => a === b || JSON.stringify(a) === JSON.stringify(b);

/** Records an edit's result; the oldest state goes once the past holds the limit. */
export function pushProject(history: ProjectHistory, next: VideoEditProject): ProjectHistory {
  if (sameProject(history.present, next)) return history;
  const past = [...history.past, history.present];
  if (past.length > HISTORY_LIMIT) past.splice(0, past.length - HISTORY_LIMIT);
  return { past, present: next, future: [] };
}

export function undoProject(history: ProjectHistory): ProjectHistory {
  const previous = history.past[history.past.length - 1];
  if (!previous) return history;
  return {
    past: history.past.slice(0, -1),
    present: { ...previous, revision: history.present.revision + 1 },
    future: [history.present, ...history.future],
  };
}

export function redoProject(history: ProjectHistory): ProjectHistory {
  const [next, ...rest] = history.future;
  if (!next) return history;
  return {
    past: [...history.past, history.present].slice(-HISTORY_LIMIT),
    present: { ...next, revision: history.present.revision + 1 },
    future: rest,
  };
}
