import { translateCurrent } from './translateCurrent';

export const PUBLIC_ERROR_CODES = [
  'permissionDenied',
  'permissionRestartRequired',
  'permissionBusy',
  'recordingUnsupported',
  'microphoneDenied',
  'microphoneUnavailable',
  'cameraDenied',
  'cameraUnavailable',
  'recordingPreviewBusy',
  'recordingBusy',
  'recordingFailed',
  'recordingRecoveryAvailable',
  'invalidTarget',
  'protectedContent',
  'captureUnavailable',
  'outputFailed',
  'editProjectInvalid',
  'editExportFailed',
  'editExportCancelled',
  'settingsInvalid',
  'shortcutUnavailable',
  'shortcutRestoreFailed',
  'historyUnavailable',
  'lifecycleUnavailable',
  'updateUnavailable',
  'diagnosticsUnavailable',
  'internal',
] as const;

export type PublicErrorCode = (typeof PUBLIC_ERROR_CODES)[number];

/**
 * The rejection value of a command whose body failed. `code` is typed as any
 * string because the shape check below is all the page may rely on: a newer
 * native side can send a word this page does not know yet.
 */
export type CommandError = { code: PublicErrorCode | (string & {}); message: string; recoverable: boolean };

/** The value itself when it has the command error shape, else null. */
export function asCommandError(value: unknown): CommandError | null {
  if (typeof value !== 'object' || value === null) return null;
  const candidate = value as Record<string, unknown>;
  return typeof candidate.code === 'string' &&
    typeof candidate.message === 'string' &&
    typeof candidate.recoverable === 'boolean'
    ? (value as CommandError)
    : null;
}

/**
 * Any rejection as a command error: the shell's plain strings and thrown values
 * become `internal`, keeping an Error's own message when it says something.
 */
export function normalizeCommandError(value: unknown): CommandError {
  const shaped = asCommandError(value);
  if (shaped) return shaped;
  if (value instanceof Error && value.message.trim() !== '') {
    return { code: 'internal', message: value.message, recoverable: true };
  }
  return { code: 'internal', message: translateCurrent('error.unexpectedLocal'), recoverable: true };
}
