// The error line of a failed item action. Where the native side says what is
// missing on this desktop (no application for the file's type, no file
// manager), the person is told that, in their language; every other failure
// keeps the general sentence.
import type { MessageKey } from '../i18n';
import { asCommandError } from '../shared/commandError';

const MISSING: Readonly<Record<string, MessageKey>> = {
  'No file manager is installed.': 'history.noFileManager',
  'No application is set to open PNG images.': 'history.noPngApplication',
  'No application is set to open JPEG images.': 'history.noJpegApplication',
  'No application is set to open GIF images.': 'history.noGifApplication',
  'No application is set to open MP4 videos.': 'history.noMp4Application',
};

export function actionErrorKey(error: unknown): MessageKey {
  const command = asCommandError(error);
  return (command && MISSING[command.message]) || 'history.actionError';
}
