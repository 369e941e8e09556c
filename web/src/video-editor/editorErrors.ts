import { translateCurrent } from '../shared/translateCurrent';

/**
 * The sentence shown for a failed activity: an exception's own message, else
 * the generic one. CommandError objects carry native wording for logs, so they
 * get the generic sentence too.
 */
export function failureMessage(error: unknown): string {
  if (error instanceof Error && error.message.trim() !== '') return error.message;
  return translateCurrent('video.operationFailed');
}
