import { useCallback, useEffect, useRef, useState } from 'react';
import type { MessageKey, MessageValues } from '../i18n';
import type { HistoryCursor, HistoryItem } from '../shared/historyRecords';
import type { HistoryClient } from './historyClient';
import { FILTER_DELAY_MS, NO_FILTERS, pageQuery, type HistoryFilters } from './historyQuery';
import { nextThumbnailCandidate } from './itemRules';

/** The one error line of a history window; `load` marks a failed page request. */
export type ErrorLine = { key: MessageKey; values?: MessageValues; load?: boolean };

const LOAD_ERROR: ErrorLine = { key: 'history.loadError', load: true };

function windowIsActive(): boolean {
  return !document.hidden && document.hasFocus();
}

export type HistoryLibrary = {
  items: HistoryItem[];
  nextCursor: HistoryCursor | null;
  /** null until the first page has arrived. */
  hasAnyItems: boolean | null;
  loading: boolean;
  filters: HistoryFilters;
  error: ErrorLine | null;
  activeId: string | null;
  setError: (error: ErrorLine | null) => void;
  setActiveId: (id: string | null) => void;
  /** Replaces the listed item with the same id. */
  replaceItem: (item: HistoryItem) => void;
  removeItems: (ids: ReadonlySet<string>) => void;
  changeFilters: (change: Partial<HistoryFilters>) => void;
  reload: () => void;
  loadMore: () => void;
};

/**
 * The loaded pages of the library and everything that reloads them: a filter
 * change (after 180 ms), window focus, `history-updated`, and the callers'
 * reload and load-more. Each request takes a new generation; an answer is
 * applied only while its generation is the latest, so late pages are void.
 *
 * While the window is active, it also asks for missing video thumbnails, one
 * at a time in list order, each item once per fresh load.
 *
 * @param quick the quick layout, whose search keystrokes show loading at once
 * @param onFiltersChanged called on every filter change (the selection goes)
 */
export function useHistoryLibrary(client: HistoryClient, quick: boolean, onFiltersChanged: () => void): HistoryLibrary {
  const [items, setItems] = useState<HistoryItem[]>([]);
  const [nextCursor, setNextCursor] = useState<HistoryCursor | null>(null);
  const [hasAnyItems, setHasAnyItems] = useState<boolean | null>(null);
  const [loading, setLoading] = useState(true);
  const [filters, setFilters] = useState<HistoryFilters>(NO_FILTERS);
  const [error, setError] = useState<ErrorLine | null>(null);
  const [activeId, setActiveId] = useState<string | null>(null);
  const [windowActive, setWindowActive] = useState(() => !document.hidden);
  const [thumbnailInFlight, setThumbnailInFlight] = useState<string | null>(null);

  const alive = useRef(true);
  const generation = useRef(0);
  const filtersRef = useRef(filters);
  const cursorRef = useRef(nextCursor);
  const activeRef = useRef(activeId);
  const inFlightRef = useRef<string | null>(null);
  const tried = useRef(new Set<string>());
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const changed = useRef(onFiltersChanged);
  changed.current = onFiltersChanged;
  cursorRef.current = nextCursor;
  activeRef.current = activeId;

  const load = useCallback(
    (more: boolean) => {
      clearTimeout(timer.current);
      const mine = ++generation.current;
      const current = () => alive.current && mine === generation.current;
      setLoading(true);
      setError(null);
      const query = pageQuery(filtersRef.current, more ? cursorRef.current : null, Date.now());
      client
        .query(query)
        .then(
          (page) => {
            if (!current()) return;
            if (more) {
              setItems((listed) => [...listed, ...page.items]);
            } else {
              tried.current = new Set(inFlightRef.current ? [inFlightRef.current] : []);
              const keep = page.items.some((item) => item.id === activeRef.current);
              setActiveId(keep ? activeRef.current : (page.items[0]?.id ?? null));
              setItems(page.items);
            }
            setNextCursor(page.nextCursor);
            setHasAnyItems(page.hasAnyItems);
          },
          () => {
            if (!current()) return;
            setError(LOAD_ERROR);
            if (!more) {
              setItems([]);
              setNextCursor(null);
            }
          },
        )
        .finally(() => {
          if (current()) setLoading(false);
        });
    },
    [client],
  );

  const reload = useCallback(() => load(false), [load]);
  const loadMore = useCallback(() => load(true), [load]);

  const schedule = useCallback(() => {
    clearTimeout(timer.current);
    timer.current = setTimeout(reload, FILTER_DELAY_MS);
  }, [reload]);

  const changeFilters = useCallback(
    (change: Partial<HistoryFilters>) => {
      filtersRef.current = { ...filtersRef.current, ...change };
      setFilters(filtersRef.current);
      changed.current();
      // Voids the answer of any request already out, before the delay runs.
      generation.current += 1;
      if (quick && change.search !== undefined) setLoading(true);
      schedule();
    },
    [quick, schedule],
  );

  useEffect(() => {
    alive.current = true;
    schedule();
    let stop: (() => void) | null = null;
    client.onUpdated(reload).then(
      (unlisten) => {
        if (alive.current) stop = unlisten;
        else unlisten();
      },
      () => {
        // Without the event the list still reloads on focus and by hand.
      },
    );
    const onFocus = () => {
      setWindowActive(windowIsActive());
      reload();
    };
    const onBlur = () => setWindowActive(false);
    const onVisibility = () => setWindowActive(windowIsActive());
    window.addEventListener('focus', onFocus);
    window.addEventListener('blur', onBlur);
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      alive.current = false;
      clearTimeout(timer.current);
      stop?.();
      window.removeEventListener('focus', onFocus);
      window.removeEventListener('blur', onBlur);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [client, reload, schedule]);

  useEffect(() => {
    if (!windowActive || thumbnailInFlight !== null) return;
    const candidate = nextThumbnailCandidate(items, tried.current);
    if (!candidate) return;
    tried.current.add(candidate.id);
    inFlightRef.current = candidate.id;
    setThumbnailInFlight(candidate.id);
    client
      .ensureThumbnail(candidate.id)
      .then(
        (updated) => {
          if (alive.current && updated) setItems((listed) => listed.map((item) => (item.id === updated.id ? updated : item)));
        },
        () => {
          // The placeholder stays until the next fresh load tries again.
        },
      )
      .finally(() => {
        inFlightRef.current = null;
        if (alive.current) setThumbnailInFlight(null);
      });
  }, [client, items, windowActive, thumbnailInFlight]);

  const replaceItem = useCallback((updated: HistoryItem) => {
    setItems((listed) => listed.map((item) => (item.id === updated.id ? updated : item)));
  }, []);

  const removeItems = useCallback((ids: ReadonlySet<string>) => {
    setItems((listed) => listed.filter((item) => !ids.has(item.id)));
  }, []);

  return {
    items,
    nextCursor,
    hasAnyItems,
    loading,
    filters,
    error,
    activeId,
    setError,
    setActiveId,
    replaceItem,
    removeItems,
    changeFilters,
    reload,
    loadMore,
  };
}
