import { useState } from 'react';
import { useI18n } from '../i18n';
import type { HistoryItem } from '../shared/historyRecords';
import { NativeFileDrag } from '../shared/widgets';
import type { ApplicationDragOrigin } from '../shared/types';
import { placeholderKey, previewPath } from './itemRules';

export type HistoryPreviewProps = {
  item: HistoryItem;
  assetUrl: (path: string) => string;
  disabled: boolean;
  className: string;
  /** Grid previews fill their box; quick rows fit the whole picture. */
  fit: 'cover' | 'contain';
  onQuickLook: () => void;
  onDrag: (origin: ApplicationDragOrigin) => void;
};

/** The picture of an item, as the button that previews it when clicked and drags its file out. */
export function HistoryPreview({ item, assetUrl, disabled, className, fit, onQuickLook, onDrag }: HistoryPreviewProps) {
  const { t } = useI18n();
  const path = previewPath(item);
  // A picture that does not load shows the placeholder, never a broken image.
  const [failedPath, setFailedPath] = useState<string | null>(null);
  const content =
    path && failedPath !== path ? (
      <img className="history-preview__image" style={{ objectFit: fit }} src={assetUrl(path)} alt="" draggable={false} onError={() => setFailedPath(path)} />
    ) : (
      <span className="history-preview__placeholder">{t(placeholderKey(item))}</span>
    );
  return (
    <NativeFileDrag
      label={t('delivery.previewItem', { title: item.title })}
      className={`history-preview ${className}`}
      disabled={disabled || item.missing}
      onClick={onQuickLook}
      onDrag={onDrag}
    >
      {content}
    </NativeFileDrag>
  );
}
