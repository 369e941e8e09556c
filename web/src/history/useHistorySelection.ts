// The checked items of a history window, in the order they were checked, and
// whether the library window's selection mode is on.
import { useCallback, useEffect, useState } from 'react';
import { keepListed, toggleSelected } from './selection';
import type { HistoryItem } from '../shared/historyRecords';

export function useHistorySelection() {
  const [selected, setSelected] = useState<string[]>([]);
  const [selectionMode, setSelectionMode] = useState(false);

  return {
    selected,
    setSelected,
    clear: useCallback(() => setSelected([]), []),
    selectionMode,
    setSelectionMode,
    /** Checks or unchecks one item; false when the check is refused at the limit. */
    toggle: (id: string): boolean => {
      const change = toggleSelected(selected, id);
      if (!change.limited) setSelected(change.selected);
      return !change.limited;
    },
  };
}

export type HistorySelection = ReturnType<typeof useHistorySelection>;

/** Items that leave the list leave the selection. */
export function useSelectionKeptListed(selection: Pick<HistorySelection, 'setSelected'>, items: readonly HistoryItem[]): void {
  const { setSelected } = selection;
  useEffect(() => {
    setSelected((current) => keepListed(current, items));
  }, [items, setSelected]);
}
