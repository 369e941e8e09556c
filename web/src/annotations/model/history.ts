import type { AnnotationDocument } from './types';
import { AnnotationError } from './types';

export type HistoryEntry = { document: AnnotationDocument; sourceUrl: string };

export type EditHistory = {
  past: readonly HistoryEntry[];
  present: HistoryEntry;
  future: readonly HistoryEntry[];
  maximumEntries: number;
};

export const EDITOR_HISTORY_ENTRIES = 100;

export function newHistory(present: HistoryEntry, maximumEntries = EDITOR_HISTORY_ENTRIES): EditHistory {
  if (!Number.isInteger(maximumEntries) || maximumEntries <= 0) throw new AnnotationError('maximumEntries must be positive');
  return { past: [], present, future: [], maximumEntries };
}

const trimmed = (past: readonly HistoryEntry[], max: number) => (past.length > max ? past.slice(past.length - max) : past);

export function pushHistory(h: EditHistory, entry: HistoryEntry): EditHistory {
  if (entry === h.present) return h;
  return { ...h, past: trimmed([...h.past, h.present], h.maximumEntries), present: entry, future: [] };
}

export function undoHistory(h: EditHistory): EditHistory {
  const previous = h.past[h.past.length - 1];
  if (!previous) return h;
  return { ...h, past: h.past.slice(0, -1), present: previous, future: [h.present, ...h.future] };
}

export function redoHistory(h: EditHistory): EditHistory {
  const [next, ...rest] = h.future;
  if (!next) return h;
  return { ...h, past: trimmed([...h.past, h.present], h.maximumEntries), present: next, future: rest };
}

/** Swaps the present document without recording a step (selection changes). */
export function replacePresent(h: EditHistory, document: AnnotationDocument): EditHistory {
  return { ...h, present: { document, sourceUrl: h.present.sourceUrl } };
}
