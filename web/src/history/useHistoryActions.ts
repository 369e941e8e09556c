// The item actions of a history window, one at a time: the status line shows
// the success text of the last, the error line its failure. Favourites and
// drags are here too: a drag carries the whole selection when the dragged
// item is part of it, up to 50 items.
import { useCallback, useRef, useState } from 'react';
import type { MessageKey } from '../i18n';
import type { HistoryItem } from '../shared/historyRecords';
import type { ApplicationDragOrigin } from '../shared/types';
import { actionErrorKey } from './actionErrors';
import type { HistoryClient } from './historyClient';
import { draggedIds, MAX_DRAGGED } from './selection';
import type { HistoryLibrary } from './useHistoryLibrary';

export type HistoryActionsOptions = {
  client: HistoryClient;
  library: Pick<HistoryLibrary, 'setError' | 'replaceItem'>;
  /** False once the window's view has gone: late answers change nothing. */
  alive: { readonly current: boolean };
};

export function useHistoryActions({ client, library, alive }: HistoryActionsOptions) {
  const { setError } = library;
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState<MessageKey | null>(null);
  const busyRef = useRef(false);

  /** Runs one item action at a time; the status shows its success text, the error line its failure. */
  const run = useCallback(
    async (action: () => Promise<unknown>, success: MessageKey | null = null) => {
      if (busyRef.current) return;
      busyRef.current = true;
      setBusy(true);
      setStatus(null);
      setError(null);
      try {
        await action();
        if (alive.current) setStatus(success);
      } catch (failure) {
        if (alive.current) setError({ key: actionErrorKey(failure) });
      } finally {
        busyRef.current = false;
        if (alive.current) setBusy(false);
      }
    },
    [setError, alive],
  );

  const drag = (item: HistoryItem, origin: ApplicationDragOrigin, selected: readonly string[]) => {
    const ids = draggedIds(selected, item);
    if (ids.length > MAX_DRAGGED) {
      setError({ key: 'history.dragLimit', values: { count: MAX_DRAGGED } });
      return;
    }
    const [only] = ids;
    void run(() => (ids.length === 1 && only ? client.drag(only, origin) : client.dragMany(ids, origin)));
  };

  const toggleFavorite = (item: HistoryItem) => {
    setError(null);
    client.setFavorite(item.id, !item.favorite).then(
      (updated) => {
        if (alive.current) library.replaceItem(updated);
      },
      () => {
        if (alive.current) setError({ key: 'history.favoriteError' });
      },
    );
  };

  return {
    busy,
    /** An action runs, as of now rather than the last render. */
    isBusy: () => busyRef.current,
    status,
    run,
    drag,
    toggleFavorite,
  };
}

export type HistoryActions = ReturnType<typeof useHistoryActions>;
