// The keys of a history window: the reload key in both, and in the quick
// window the table in keys.ts for the search field and the rows, acted on
// here: moving between rows, copy and close, quick look, clearing the selection.
import type { KeyboardEvent as ReactKeyboardEvent, RefObject } from 'react';
import type { HistoryClient } from './historyClient';
import { isReloadKey, keyInput, quickKeyAction, type QuickKeyPlace } from './keys';
import { quickRowId } from './QuickHistoryList';
import type { HistoryItem } from '../shared/historyRecords';
import type { HistoryActions } from './useHistoryActions';
import type { HistoryLibrary } from './useHistoryLibrary';

/** Where a key went, for the quick window's keyboard table. */
function keyPlace(target: EventTarget | null, search: HTMLInputElement | null): QuickKeyPlace {
  if (!(target instanceof HTMLElement)) return 'other';
  if (target === search) return 'search';
  if (target.getAttribute('role') === 'row') return 'row';
  if (target.closest('button, input, select, textarea, [role="menu"], [contenteditable="true"]')) return 'control';
  return 'other';
}

export type HistoryKeysOptions = {
  quick: boolean;
  /** A dialog takes the keys. */
  dialogOpen: boolean;
  client: HistoryClient;
  library: Pick<HistoryLibrary, 'items' | 'activeId' | 'setActiveId' | 'loading' | 'reload'>;
  actions: Pick<HistoryActions, 'run' | 'isBusy'>;
  selectedCount: number;
  clearSelection: () => void;
  searchField: RefObject<HTMLInputElement | null>;
  activeItem: HistoryItem | null;
  copyAndClose: () => void;
  close: () => Promise<unknown>;
};

/** The window's key handler. */
export function historyKeyHandler(options: HistoryKeysOptions) {
  const { quick, client, library, actions, searchField, activeItem } = options;
  const { items, activeId } = library;

  const focusRow = (id: string | null) => {
    if (!id) return;
    library.setActiveId(id);
    document.getElementById(quickRowId(id))?.focus();
  };

  return (event: ReactKeyboardEvent<HTMLElement>) => {
    const input = keyInput(event);
    if (isReloadKey(input)) {
      event.preventDefault();
      library.reload();
      return;
    }
    if (!quick || options.dialogOpen) return;
    const action = quickKeyAction(input, {
      place: keyPlace(event.target, searchField.current),
      busy: actions.isBusy(),
      loading: library.loading,
      hasSelection: options.selectedCount > 0,
    });
    if (!action) return;
    event.preventDefault();
    const index = items.findIndex((item) => item.id === activeId);
    switch (action) {
      case 'clearSelection':
        return options.clearSelection();
      case 'close':
        return void actions.run(options.close);
      case 'focusSearch':
        return searchField.current?.focus();
      case 'firstRow':
        return focusRow(items[0]?.id ?? null);
      case 'lastRow':
        return focusRow(items[items.length - 1]?.id ?? null);
      case 'nextRow':
        return focusRow(items[Math.min(items.length - 1, index + 1)]?.id ?? null);
      case 'previousRow':
        return focusRow(items[Math.max(0, index - 1)]?.id ?? null);
      case 'copyClose':
        return options.copyAndClose();
      case 'quickLook':
        if (activeItem && !activeItem.missing) void actions.run(() => client.quickLook(activeItem.id));
        return;
    }
  };
}
