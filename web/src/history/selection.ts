// Selection rules of the history windows. Selections keep insertion order.
import type { HistoryItem } from '../shared/historyRecords';

export const MAX_SELECTED = 500;
export const MAX_DRAGGED = 50;

export type SelectionChange = { selected: string[]; limited: boolean };

/** Checks or unchecks one item; a check beyond the limit is refused. */
export function toggleSelected(selected: readonly string[], id: string): SelectionChange {
  if (selected.includes(id)) return { selected: selected.filter((other) => other !== id), limited: false };
  if (selected.length >= MAX_SELECTED) return { selected: [...selected], limited: true };
  return { selected: [...selected, id], limited: false };
}

/** The first listed items up to the limit; `limited` when more are listed. */
export function selectAllShown(items: readonly HistoryItem[]): SelectionChange {
  return { selected: items.slice(0, MAX_SELECTED).map((item) => item.id), limited: items.length > MAX_SELECTED };
}

/** Drops ids that are no longer listed; the same array when nothing changes. */
export function keepListed(selected: string[], items: readonly HistoryItem[]): string[] {
  const listed = new Set(items.map((item) => item.id));
  return selected.every((id) => listed.has(id)) ? selected : selected.filter((id) => listed.has(id));
}

/** The ids a drag of `item` carries: the whole selection when it is part of it. */
export function draggedIds(selected: readonly string[], item: HistoryItem): string[] {
  return selected.includes(item.id) ? [...selected] : [item.id];
}

export type SelectAllState = 'none' | 'some' | 'all';

export function selectAllState(selected: readonly string[], items: readonly HistoryItem[]): SelectAllState {
  if (items.length === 0 || selected.length === 0) return 'none';
  const chosen = new Set(selected);
  return items.every((item) => chosen.has(item.id)) ? 'all' : 'some';
}
