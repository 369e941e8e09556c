// Delete requests and the texts of their confirmation.
import type { Translate } from '../i18n';
import type { HistoryBatchDeleteResult, HistoryDeleteRequest, HistoryItem } from '../shared/historyRecords';

/**
 * A managed item always asks for its files to go, even when its media file is
 * already missing: its asset folder (source and edit project) would otherwise
 * stay behind for good. The native side treats parts already gone as removed.
 */
export function deleteRequest(item: HistoryItem): HistoryDeleteRequest {
  return { id: item.id, deleteFile: item.managed };
}

export type DeleteConfirmation = { items: HistoryItem[]; batch: boolean };

export type DeleteDialogTexts = { title: string; ariaLabel: string; message: string; confirmLabel: string };

export function deleteDialogTexts(confirmation: DeleteConfirmation, t: Translate): DeleteDialogTexts {
  if (confirmation.batch) {
    const count = confirmation.items.length;
    return {
      title: t('history.batchDeleteTitle'),
      ariaLabel: t('history.batchDeleteTitleAria'),
      message: t('history.batchDeleteDescription', { count }),
      confirmLabel: t('history.batchDeleteConfirm', { count }),
    };
  }
  const item = confirmation.items[0];
  const common = { title: t('history.deleteTitle'), ariaLabel: t('history.deleteTitleAria') };
  if (!item || item.missing) {
    return { ...common, message: t('history.deleteMissingDescription'), confirmLabel: t('history.removeFromHistory') };
  }
  if (item.managed) {
    return { ...common, message: t('history.deleteManagedDescription'), confirmLabel: t('history.deleteLocalFile') };
  }
  return { ...common, message: t('history.deleteExternalDescription'), confirmLabel: t('history.removeFromHistory') };
}

export type BatchOutcome = { items: HistoryItem[]; selected: string[]; deleted: number; failed: number };

/** The list and selection after a batch answer: deleted items leave, the rest of the batch stays selected. */
export function applyBatchResult(items: readonly HistoryItem[], batch: readonly HistoryItem[], result: HistoryBatchDeleteResult): BatchOutcome {
  const deleted = new Set(result.deletedIds);
  const remaining = batch.filter((item) => !deleted.has(item.id));
  return {
    items: items.filter((item) => !deleted.has(item.id)),
    selected: remaining.map((item) => item.id),
    deleted: batch.length - remaining.length,
    failed: remaining.length,
  };
}
