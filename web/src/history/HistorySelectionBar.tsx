// The library window's bar while items are being selected: select all shown
// (up to the limit), how many are selected, and delete them.
import type { ReactElement } from 'react';
import { useI18n } from '../i18n';
import type { HistoryItem } from '../shared/historyRecords';
import { MAX_SELECTED, selectAllShown, selectAllState } from './selection';

type Props = {
  items: readonly HistoryItem[];
  selected: string[];
  onSelect: (selected: string[]) => void;
  /** Select all stopped at the limit. */
  onLimited: () => void;
  onDelete: () => void;
};

export function HistorySelectionBar({ items, selected, onSelect, onLimited, onDelete }: Props): ReactElement {
  const { t } = useI18n();
  const allState = selectAllState(selected, items);
  // Checked once the selection holds all the box can select, so unchecking clears it.
  const selectionFull = allState !== 'none' && selected.length >= Math.min(items.length, MAX_SELECTED);
  return (
    <div className="history-selection" role="toolbar" aria-label={t('history.selectionActions')}>
      <label className="history-selection__all">
        <input
          type="checkbox"
          className="vl-check"
          checked={selectionFull}
          ref={(box) => {
            if (box) box.indeterminate = allState === 'some';
          }}
          onChange={() => {
            if (selectionFull) {
              onSelect([]);
              return;
            }
            const change = selectAllShown(items);
            onSelect(change.selected);
            if (change.limited) onLimited();
          }}
        />
        {t('history.selectAllShown')}
      </label>
      <span>{t('history.selectedCount', { count: selected.length })}</span>
      {selected.length > 0 ? (
        <button type="button" className="vl-btn vl-btn--sm vl-btn--danger" onClick={onDelete}>
          {t('history.deleteSelected')}
        </button>
      ) : null}
    </div>
  );
}
