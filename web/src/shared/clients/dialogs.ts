import { openDialog } from '../shellDialog';
import { translateCurrent } from '../translateCurrent';
import type { MessageKey } from '../../i18n';

/** A single folder from the shell's chooser, which opens in `current` when given; null when the person cancelled. */
export async function chooseOneDirectory(titleKey: MessageKey, current?: string | null): Promise<string | null> {
  const chosen = await openDialog({
    title: translateCurrent(titleKey),
    directory: true,
    multiple: false,
    ...(current ? { defaultPath: current } : {}),
  });
  if (Array.isArray(chosen)) throw new Error(translateCurrent('dialog.chooseOneDirectory'));
  return chosen;
}
