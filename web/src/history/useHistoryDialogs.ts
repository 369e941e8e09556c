// The one dialog a history window shows at a time (rename, metadata or the
// delete confirmation), the control that opened it, where focus returns, and
// the deletes themselves: a single item, or a batch that may partly fail and
// leaves the selection mode once all went.
import { useRef, useState } from 'react';
import { applyBatchResult, deleteRequest, type DeleteConfirmation } from './deletion';
import type { HistoryClient } from './historyClient';
import type { HistoryItem } from '../shared/historyRecords';
import type { HistoryLibrary } from './useHistoryLibrary';
import type { HistorySelection } from './useHistorySelection';

export type HistoryDialog =
  | { kind: 'rename'; item: HistoryItem }
  | { kind: 'metadata'; item: HistoryItem }
  | ({ kind: 'delete' } & DeleteConfirmation)
  | null;

export type HistoryDialogsOptions = {
  client: HistoryClient;
  library: Pick<HistoryLibrary, 'items' | 'setError' | 'removeItems'>;
  selection: Pick<HistorySelection, 'setSelected' | 'setSelectionMode'>;
  alive: { readonly current: boolean };
};

export function useHistoryDialogs({ client, library, selection, alive }: HistoryDialogsOptions) {
  const { setError } = library;
  const { setSelected } = selection;
  const [dialog, setDialog] = useState<HistoryDialog>(null);
  const [deleting, setDeleting] = useState(false);
  const opener = useRef<HTMLElement | null>(null);

  const rememberOpener = () => {
    opener.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  };
  const open = (next: NonNullable<HistoryDialog>) => {
    rememberOpener();
    if (next.kind === 'delete') setError(null);
    setDialog(next);
  };

  const confirmDelete = () => {
    if (dialog?.kind !== 'delete' || deleting) return;
    const confirmation = dialog;
    setDeleting(true);
    setError(null);
    if (!confirmation.batch) {
      const [item] = confirmation.items;
      if (!item) return;
      const request = deleteRequest(item);
      client.delete(request.id, request.deleteFile).then(
        () => {
          if (!alive.current) return;
          library.removeItems(new Set([item.id]));
          setSelected((current) => current.filter((id) => id !== item.id));
          setDialog(null);
          setDeleting(false);
        },
        () => {
          if (!alive.current) return;
          setError({ key: 'history.deleteError' });
          setDeleting(false);
        },
      );
      return;
    }
    client.deleteMany(confirmation.items.map(deleteRequest)).then(
      (result) => {
        if (!alive.current) return;
        const outcome = applyBatchResult(library.items, confirmation.items, result);
        library.removeItems(new Set(result.deletedIds));
        setSelected(outcome.selected);
        setDialog(null);
        setDeleting(false);
        if (outcome.failed > 0) setError({ key: 'history.batchDeletePartial', values: { deleted: outcome.deleted, failed: outcome.failed } });
        else selection.setSelectionMode(false);
      },
      () => {
        if (!alive.current) return;
        setError({ key: 'history.batchDeleteError' });
        setDeleting(false);
      },
    );
  };

  return {
    dialog,
    /** The control focus returns to when the dialog closes. */
    opener,
    deleting,
    rename: (item: HistoryItem) => open({ kind: 'rename', item }),
    showMetadata: (item: HistoryItem) => open({ kind: 'metadata', item }),
    askDelete: (items: HistoryItem[], batch: boolean) => open({ kind: 'delete', items, batch }),
    confirmDelete,
    cancelDelete: () => {
      if (deleting) return;
      setDialog(null);
      setError(null);
    },
    close: () => setDialog(null),
  };
}

export type HistoryDialogs = ReturnType<typeof useHistoryDialogs>;
