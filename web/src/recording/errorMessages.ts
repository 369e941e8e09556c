// The sentences shown for an error code: one table, one column for a start
// that failed and one for a recording that stopped on its own.
import type { MessageKey } from '../i18n';
import { translateCurrent } from '../shared/translateCurrent';

type Keys = { start: MessageKey | null; runtime: MessageKey | null };

const START_FALLBACK: MessageKey = 'recording.startError.failed';
const RUNTIME_FALLBACK: MessageKey = 'recording.runtimeError.internal';
const ABSENT_CODE = 'recordingFailed';

const invalidTarget: Keys = { start: 'recording.startError.invalidTarget', runtime: 'recording.runtimeError.invalidTarget' };

// null: that column falls back.
export const RECORDING_ERROR_KEYS: Readonly<Record<string, Keys>> = {
  recordingUnsupported: { start: 'recording.startError.unsupported', runtime: 'recording.runtimeError.unsupported' },
  codecUnavailable: { start: 'recording.startError.codecUnavailable', runtime: 'recording.runtimeError.codecUnavailable' },
  permissionDenied: { start: 'recording.startError.screenPermission', runtime: 'recording.runtimeError.screenPermission' },
  permissionRestartRequired: { start: 'recording.startError.restartRequired', runtime: 'recording.runtimeError.restartRequired' },
  microphoneDenied: { start: 'recording.startError.microphonePermission', runtime: 'recording.runtimeError.microphonePermission' },
  microphoneUnavailable: { start: 'recording.microphoneUnavailable', runtime: 'recording.runtimeError.microphoneUnavailable' },
  cameraDenied: { start: 'recording.startError.cameraPermission', runtime: 'recording.runtimeError.cameraPermission' },
  cameraUnavailable: { start: 'recording.cameraUnavailable', runtime: 'recording.runtimeError.cameraUnavailable' },
  // Only a start meets it: a sound server lost later ends the recording as failed.
  systemAudioUnavailable: { start: 'recording.startError.systemAudioUnavailable', runtime: null },
  recordingPreviewBusy: { start: 'recording.previewReleasePending', runtime: null },
  // The desktop shared a screen the recorded area is not on; its text names
  // the screen to choose ({screen}).
  wrongScreenShared: { start: 'recording.startError.wrongScreenShared', runtime: null },
  recordingScreenStalled: { start: null, runtime: 'recording.runtimeError.screenStalled' },
  recordingStorageLow: { start: null, runtime: 'recording.runtimeError.storageLow' },
  recordingBusy: { start: 'recording.startError.busy', runtime: 'recording.runtimeError.failed' },
  recordingFailed: { start: 'recording.startError.failed', runtime: 'recording.runtimeError.failed' },
  recordingRecoveryAvailable: { start: 'recording.startError.recoveryAvailable', runtime: 'recording.runtimeError.recoveryAvailable' },
  outputFailed: { start: 'recording.startError.output', runtime: 'recording.runtimeError.output' },
  invalidTarget,
  invalidRequest: invalidTarget,
  displayNotFound: invalidTarget,
  windowNotFound: invalidTarget,
  contentUnavailable: { start: 'recording.startError.contentUnavailable', runtime: 'recording.runtimeError.contentUnavailable' },
  internal: { start: 'recording.startError.internal', runtime: 'recording.runtimeError.internal' },
};

function keysOf(code: string | null | undefined): Keys | undefined {
  const word = code ?? ABSENT_CODE;
  return Object.hasOwn(RECORDING_ERROR_KEYS, word) ? RECORDING_ERROR_KEYS[word] : undefined;
}

export function recordingStartErrorKey(code: string | null | undefined): MessageKey {
  return keysOf(code)?.start ?? START_FALLBACK;
}

export function recordingRuntimeErrorKey(code: string | null | undefined): MessageKey {
  return keysOf(code)?.runtime ?? RUNTIME_FALLBACK;
}

/** The start failure's sentence in the page's language; `screen` names the recorded area's screen. */
export function recordingStartErrorMessage(code: string | null | undefined, values?: { screen: string }): string {
  return translateCurrent(recordingStartErrorKey(code), values);
}

/** The sentence for a recording that stopped on its own, in the page's language. */
export function recordingRuntimeErrorMessage(code: string | null | undefined): string {
  return translateCurrent(recordingRuntimeErrorKey(code));
}
