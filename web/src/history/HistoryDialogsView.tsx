// The open dialog of a history window: rename (a search that may no longer
// match reloads the list), the file metadata, or the delete confirmation with
// the error of a failed delete.
import type { ReactElement } from 'react';
import { useI18n } from '../i18n';
import { ConfirmDialog } from '../shared/widgets';
import { deleteDialogTexts } from './deletion';
import type { HistoryClient } from './historyClient';
import { MetadataDialog } from './MetadataDialog';
import { RenameDialog } from './RenameDialog';
import type { HistoryDialogs } from './useHistoryDialogs';
import type { HistoryLibrary } from './useHistoryLibrary';

type Props = {
  dialogs: HistoryDialogs;
  client: HistoryClient;
  library: Pick<HistoryLibrary, 'replaceItem' | 'reload' | 'filters'>;
  errorText: string | null;
};

export function HistoryDialogsView({ dialogs, client, library, errorText }: Props): ReactElement | null {
  const { t } = useI18n();
  const { dialog, opener, deleting } = dialogs;
  if (dialog?.kind === 'rename') {
    return (
      <RenameDialog
        item={dialog.item}
        restoreFocusRef={opener}
        rename={(title) => client.rename(dialog.item.id, title)}
        onRenamed={(renamed) => {
          library.replaceItem(renamed);
          dialogs.close();
          if (library.filters.search.trim() !== '') library.reload();
        }}
        onClose={dialogs.close}
      />
    );
  }
  if (dialog?.kind === 'metadata') {
    return (
      <MetadataDialog
        title={dialog.item.title}
        restoreFocusRef={opener}
        load={() => client.finderMetadata(dialog.item.id)}
        save={(metadata) => client.updateFinderMetadata(dialog.item.id, metadata)}
        onClose={dialogs.close}
      />
    );
  }
  if (dialog?.kind === 'delete') {
    const texts = deleteDialogTexts(dialog, t);
    return (
      <ConfirmDialog
        title={texts.title}
        ariaLabel={texts.ariaLabel}
        message={texts.message}
        confirmLabel={deleting ? t('history.deleting') : texts.confirmLabel}
        errorMessage={errorText ?? undefined}
        busy={deleting}
        restoreFocusRef={opener}
        onConfirm={dialogs.confirmDelete}
        onCancel={dialogs.cancelDelete}
      />
    );
  }
  return null;
}
