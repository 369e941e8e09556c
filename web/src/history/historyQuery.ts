// The filters of the history windows and the page query they make.
import type { HistoryCursor, HistoryKind, HistoryQuery } from '../shared/historyRecords';

export const PAGE_SIZE = 50;
export const FILTER_DELAY_MS = 180;
export const QUICK_SEARCH_MAX_LENGTH = 256;
export const DAY_MS = 86_400_000;

export type HistoryRange = 'all' | '1d' | '7d' | '30d';

export const RANGE_DAYS: Readonly<Record<HistoryRange, number | null>> = { all: null, '1d': 1, '7d': 7, '30d': 30 };

export type HistoryFilters = { search: string; kind: HistoryKind | null; favoritesOnly: boolean; range: HistoryRange };

export const NO_FILTERS: HistoryFilters = { search: '', kind: null, favoritesOnly: false, range: 'all' };

export function filtersActive(filters: HistoryFilters): boolean {
  return filters.search.trim() !== '' || filters.kind !== null || filters.favoritesOnly || filters.range !== 'all';
}

/** The query of the first page (`after` null) or of the page after `after`. */
export function pageQuery(filters: HistoryFilters, after: HistoryCursor | null, nowMs: number): HistoryQuery {
  const search = filters.search.trim();
  const days = RANGE_DAYS[filters.range];
  return {
    search: search === '' ? null : search,
    kind: filters.kind,
    favoritesOnly: filters.favoritesOnly,
    createdFromMs: days === null ? null : nowMs - days * DAY_MS,
    createdBeforeMs: null,
    after,
    limit: PAGE_SIZE,
  };
}
