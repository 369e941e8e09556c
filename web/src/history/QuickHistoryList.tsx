import { useI18n } from '../i18n';
import type { HistoryItem } from '../shared/historyRecords';
import type { ApplicationDragOrigin } from '../shared/types';
import { quickDetail } from './historyFormat';
import { HistoryPreview } from './HistoryPreview';

export const quickRowId = (id: string) => `quick-history-${id}`;

export type QuickHistoryListProps = {
  items: readonly HistoryItem[];
  activeId: string | null;
  selected: readonly string[];
  busy: boolean;
  loading: boolean;
  assetUrl: (path: string) => string;
  onActivate: (id: string) => void;
  onToggleSelected: (id: string) => void;
  onQuickLook: (item: HistoryItem) => void;
  onDrag: (item: HistoryItem, origin: ApplicationDragOrigin) => void;
};

/** The quick window's rows: one tab stop (the active row), several selectable. */
export function QuickHistoryList({ items, activeId, selected, busy, loading, assetUrl, onActivate, onToggleSelected, onQuickLook, onDrag }: QuickHistoryListProps) {
  const { t } = useI18n();
  return (
    <div className="quick-history__list" role="grid" aria-label={t('history.items')} aria-multiselectable="true">
      {items.map((item) => {
        const active = item.id === activeId;
        const isSelected = selected.includes(item.id);
        return (
          <div
            key={item.id}
            id={quickRowId(item.id)}
            role="row"
            className={['quick-history__row', active ? 'is-active' : '', isSelected ? 'is-selected' : ''].join(' ').trim()}
            aria-selected={isSelected}
            tabIndex={active ? 0 : -1}
            onFocus={(event) => {
              if (event.target === event.currentTarget) onActivate(item.id);
            }}
            onClick={() => onActivate(item.id)}
          >
            <div role="gridcell" className="quick-history__check-cell">
              <input
                type="checkbox"
                className="vl-check"
                tabIndex={-1}
                aria-label={t('history.selectItem', { title: item.title })}
                checked={isSelected}
                disabled={busy || loading || item.missing}
                onChange={() => onToggleSelected(item.id)}
              />
            </div>
            <div role="gridcell" className="quick-history__preview-cell">
              <HistoryPreview
                item={item}
                assetUrl={assetUrl}
                className="quick-history__preview"
                fit="contain"
                disabled={busy || loading}
                onQuickLook={() => onQuickLook(item)}
                onDrag={(origin) => onDrag(item, origin)}
              />
            </div>
            <div role="gridcell" className="quick-history__text">
              <span className="quick-history__title" title={item.title}>
                {item.title}
              </span>
              <span className="quick-history__detail">{quickDetail(item, t)}</span>
            </div>
          </div>
        );
      })}
    </div>
  );
}
