// The library window's filters: the kind of item, a search of titles, the
// favourites only, and the date range.
import { Star } from 'lucide-react';
import type { CSSProperties, ReactElement } from 'react';
import { useI18n, type MessageKey } from '../i18n';
import type { HistoryKind } from '../shared/historyRecords';
import type { HistoryFilters as Filters, HistoryRange } from './historyQuery';

const KINDS: readonly { kind: HistoryKind | null; key: MessageKey }[] = [
  { kind: null, key: 'history.all' },
  { kind: 'screenshot', key: 'history.screenshots' },
  { kind: 'recording', key: 'history.recordings' },
  { kind: 'videoExport', key: 'history.editedVideos' },
];

const RANGES: readonly { range: HistoryRange; key: MessageKey }[] = [
  { range: 'all', key: 'history.rangeAll' },
  { range: '1d', key: 'history.range1d' },
  { range: '7d', key: 'history.range7d' },
  { range: '30d', key: 'history.range30d' },
];

type Props = {
  filters: Filters;
  onChange: (change: Partial<Filters>) => void;
};

export function HistoryFilters({ filters, onChange }: Props): ReactElement {
  const { t } = useI18n();
  const kindIndex = KINDS.findIndex((entry) => entry.kind === filters.kind);
  return (
    <div className="history__filters">
      <div className="history-kinds" role="radiogroup" aria-label={t('history.type')} style={{ '--history-kind-index': kindIndex } as CSSProperties}>
        <span className="history-kinds__highlight" aria-hidden="true" />
        {KINDS.map((entry) => (
          <button
            key={entry.key}
            type="button"
            role="radio"
            aria-checked={filters.kind === entry.kind}
            className="history-kinds__option"
            onClick={() => onChange({ kind: entry.kind })}
          >
            {t(entry.key)}
          </button>
        ))}
      </div>
      <input
        type="search"
        className="vl-input history__search"
        aria-label={t('history.search')}
        placeholder={t('history.searchPlaceholder')}
        value={filters.search}
        onChange={(event) => onChange({ search: event.target.value })}
      />
      <button
        type="button"
        className="vl-icon-btn"
        aria-label={t('history.favoritesOnly')}
        title={t('history.favoritesOnly')}
        aria-pressed={filters.favoritesOnly}
        onClick={() => onChange({ favoritesOnly: !filters.favoritesOnly })}
      >
        <Star size={16} aria-hidden="true" fill={filters.favoritesOnly ? 'currentColor' : 'none'} />
      </button>
      <select
        className="vl-select history__range"
        aria-label={t('history.dateRange')}
        value={filters.range}
        onChange={(event) => onChange({ range: event.target.value as HistoryRange })}
      >
        {RANGES.map((entry) => (
          <option key={entry.range} value={entry.range}>
            {t(entry.key)}
          </option>
        ))}
      </select>
    </div>
  );
}
