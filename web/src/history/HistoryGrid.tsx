// The library window's cards, with their selection checks in selection mode.
import type { ReactElement } from 'react';
import { useI18n } from '../i18n';
import type { HistoryItem } from '../shared/historyRecords';
import type { ApplicationDragOrigin } from '../shared/types';
import { HistoryCard, type CardAction } from './HistoryCard';

type Props = {
  items: HistoryItem[];
  assetUrl: (path: string) => string;
  busy: boolean;
  /** A dialog other than the delete confirmation is open: the cards take no input. */
  inert: boolean;
  selectionMode: boolean;
  selected: readonly string[];
  onAction: (item: HistoryItem, action: CardAction) => void;
  onToggleSelected: (item: HistoryItem) => void;
  onToggleFavorite: (item: HistoryItem) => void;
  onDrag: (item: HistoryItem, origin: ApplicationDragOrigin) => void;
};

export function HistoryGrid(props: Props): ReactElement {
  const { t } = useI18n();
  return (
    <div
      className={props.busy ? 'history-grid is-busy' : 'history-grid'}
      role="list"
      aria-label={t('history.items')}
      aria-busy={props.busy}
      inert={props.inert}
    >
      {props.items.map((item) => (
        <div role="listitem" key={item.id}>
          <HistoryCard
            item={item}
            assetUrl={props.assetUrl}
            selectionMode={props.selectionMode}
            selected={props.selected.includes(item.id)}
            onAction={(action) => props.onAction(item, action)}
            onToggleSelected={() => props.onToggleSelected(item)}
            onToggleFavorite={() => props.onToggleFavorite(item)}
            onDrag={(origin) => props.onDrag(item, origin)}
          />
        </div>
      ))}
    </div>
  );
}
