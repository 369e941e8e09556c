import { Star } from 'lucide-react';
import { useI18n } from '../i18n';
import type { HistoryItem } from '../shared/historyRecords';
import type { ApplicationDragOrigin } from '../shared/types';
import { CardMenu } from './CardMenu';
import { formatCreated, formatCreatedFull, formatDimensions, formatDuration, formatSize } from './historyFormat';
import { HistoryPreview } from './HistoryPreview';
import { kindLabelKey, reeditable, screenshotFormat } from './itemRules';
import type { MenuEntry } from './MenuList';

export type CardAction = 'copy' | 'open' | 'reedit' | 'quickLook' | 'reveal' | 'rename' | 'metadata' | 'delete';

export type HistoryCardProps = {
  item: HistoryItem;
  assetUrl: (path: string) => string;
  selectionMode: boolean;
  selected: boolean;
  onAction: (action: CardAction) => void;
  onToggleSelected: () => void;
  onToggleFavorite: () => void;
  onDrag: (origin: ApplicationDragOrigin) => void;
};

export function HistoryCard({ item, assetUrl, selectionMode, selected, onAction, onToggleSelected, onToggleFavorite, onDrag }: HistoryCardProps) {
  const { t, language } = useI18n();
  const screenshot = item.kind === 'screenshot';
  const rasterScreenshot = screenshotFormat(item) !== null;
  const meta = [formatDimensions(item), item.durationMs !== null ? formatDuration(item.durationMs) : null, formatSize(item.sizeBytes)].filter(
    (part): part is string => part !== null,
  );

  const entries: MenuEntry[] = [
    { id: 'rename', label: t('history.rename'), onSelect: () => onAction('rename') },
    { id: 'quickLook', label: t('delivery.quickLook'), onSelect: () => onAction('quickLook') },
    { id: 'metadata', label: t('delivery.finderMetadata'), onSelect: () => onAction('metadata') },
    ...(screenshot ? [{ id: 'open', label: t('history.open'), onSelect: () => onAction('open') }] : []),
    { id: 'copy', label: t('history.copy'), onSelect: () => onAction('copy') },
    { id: 'reveal', label: t('history.showInFinder'), onSelect: () => onAction('reveal') },
    ...(reeditable(item) ? [{ id: 'reedit', label: t('history.reedit'), onSelect: () => onAction('reedit') }] : []),
    { id: 'delete', label: t('history.delete'), destructive: true, separated: true, onSelect: () => onAction('delete') },
  ];

  return (
    <article className={selected ? 'history-card is-selected' : 'history-card'} data-history-id={item.id} aria-label={item.title}>
      <div className="history-card__preview-box">
        <HistoryPreview
          item={item}
          assetUrl={assetUrl}
          className="history-card__preview"
          fit="cover"
          disabled={selectionMode && !selected}
          onQuickLook={() => onAction('quickLook')}
          onDrag={onDrag}
        />
        <span className="history-card__badge">{t(kindLabelKey(item))}</span>
        {selectionMode ? (
          <input
            type="checkbox"
            className="vl-check history-card__check"
            aria-label={t('history.selectItem', { title: item.title })}
            checked={selected}
           
            onChange={onToggleSelected}
          />
        ) : null}
      </div>
      <div className="history-card__title-row">
        <span className="history-card__title" title={item.title}>
          {item.title}
        </span>
        <button
          type="button"
          className="vl-icon-btn history-card__star"
          aria-label={item.favorite ? t('history.unfavorite') : t('history.favorite')}
          aria-pressed={item.favorite}
          title={item.favorite ? t('history.unfavorite') : t('history.favoriteProtect')}
         
          onClick={onToggleFavorite}
        >
          <Star size={16} aria-hidden="true" fill={item.favorite ? 'currentColor' : 'none'} />
        </button>
      </div>
      <p className="history-card__meta">
        {meta.join(' · ')} · <time title={formatCreatedFull(item.createdAtMs, language)}>{formatCreated(item.createdAtMs, new Date(), language, t)}</time>
      </p>
      <div className="history-card__actions">
        {item.missing ? (
          <button type="button" className="vl-btn vl-btn--sm vl-btn--secondary" onClick={() => onAction('delete')}>
            {t('history.removeFromHistory')}
          </button>
        ) : (
          <>
            <button type="button" className="vl-btn vl-btn--sm vl-btn--primary" onClick={() => onAction(screenshot ? 'copy' : 'open')}>
              {screenshot ? t('history.copy') : t('history.open')}
            </button>
            {rasterScreenshot ? (
              <button type="button" className="vl-btn vl-btn--sm vl-btn--secondary" onClick={() => onAction('reedit')}>
                {t('history.reedit')}
              </button>
            ) : null}
            <CardMenu
              buttonLabel={t('history.moreActions', { title: item.title })}
              menuLabel={t('history.itemActions', { title: item.title })}
              entries={entries}
             
            />
          </>
        )}
      </div>
    </article>
  );
}
