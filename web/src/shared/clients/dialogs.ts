import { openDialog } from '../shellDialog';
import { translateCurrent } from '../translateCurrent';
import type { MessageKey } from '../../i18n';

/** A single folder from the shell's chooser; null when the person cancelled. */
export async function chooseOneDirectory(titleKey: MessageKey): Promise<string | null> {
  const chosen = await openDialog({ title: translateCurrent(titleKey), directory: true, multiple: false });
  if (Array.isArray(chosen)) throw new Error(translateCurrent('dialog.chooseOneDirectory'));
  return chosen;
}
