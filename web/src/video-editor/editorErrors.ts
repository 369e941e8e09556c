import type { MessageKey } from '../i18n';
import { asCommandError } from '../shared/commandError';
import { translateCurrent } from '../shared/translateCurrent';

/** Command failures whose meaning the person is told in their language. */
const BY_CODE: Readonly<Record<string, MessageKey>> = {
  editExportFailed: 'video.exportFailed',
};

/**
 * The sentence shown for a failed activity: an exception's own message, the
 * catalog sentence of a command error whose code says what failed, else the
 * generic one. CommandError messages carry native wording for logs, so they
 * are never shown themselves.
 */
export function failureMessage(error: unknown): string {
  const command = asCommandError(error);
  if (command) {
    const key = BY_CODE[command.code];
    return translateCurrent(key ?? 'video.operationFailed');
  }
  if (error instanceof Error && error.message.trim() !== '') return error.message;
  return translateCurrent('video.operationFailed');
}
