// The banner text for a failed save or load. Known codes get sentences that say
// what still holds; other command errors keep the native side's own message.
import type { Translate } from '../i18n';
import { asCommandError } from '../shared/commandError';

export function saveErrorText(error: unknown, t: Translate): string {
  const command = asCommandError(error);
  if (command) {
    switch (command.code) {
      case 'shortcutUnavailable':
        return t('settings.shortcutUnavailable');
      case 'shortcutRestoreFailed':
        return t('settings.shortcutRestoreFailed');
      case 'settingsInvalid':
        return t('settings.invalid');
      case 'internal':
        return t('settings.saveError');
      default:
        return command.message.trim() || t('settings.saveError');
    }
  }
  if (error instanceof Error && error.message.trim() !== '') return error.message;
  return t('settings.saveError');
}

/** An Error's own message when it has one, else the fallback. */
export function errorMessageOr(error: unknown, fallback: string): string {
  return error instanceof Error && error.message !== '' ? error.message : fallback;
}
