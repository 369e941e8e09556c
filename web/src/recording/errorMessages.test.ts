// @vitest-environment jsdom
import { recordingRuntimeErrorMessage, recordingStartErrorMessage } from './errorMessages';

describe('error messages', () => {
  it.each<[string | null | undefined, string, string]>([
    [undefined, 'Recording could not start. Your existing recordings are unchanged; check the sources and retry.', 'Recording stopped unexpectedly. Completed segments are preserved and can be recovered.'],
    ['microphoneUnavailable', 'The selected microphone is no longer available.', 'The selected microphone became unavailable. Completed segments are preserved; reconnect it before retrying.'],
    ['systemAudioUnavailable', 'System audio is unavailable: no sound server answered. Turn System audio off or start the sound server, then retry.', 'Recording stopped because of a local error. Completed segments remain available for recovery.'],
    ['recordingPreviewBusy', 'Preview devices are still stopping. Try starting the recording again.', 'Recording stopped because of a local error. Completed segments remain available for recovery.'],
    ['recordingScreenStalled', 'Recording could not start. Your existing recordings are unchanged; check the sources and retry.', 'Screen frames stopped being written. The recording has stopped; recorded sources are available for recovery.'],
    ['recordingBusy', 'Another recording is already in progress.', 'Recording stopped unexpectedly. Completed segments are preserved and can be recovered.'],
    ['windowNotFound', 'The selected screen content changed. Select it again and retry.', 'The recorded screen content became unavailable. Completed segments are preserved.'],
    ['recordingUnsupported', 'Screen recording is not available on this computer.', 'Recording stopped because the active configuration is no longer supported. Completed segments are preserved.'],
    ['permissionDenied', 'Allow screen recording in system settings, then try again.', 'Screen recording permission is no longer available. Completed segments are preserved; allow access before retrying.'],
    ['outputFailed', 'Recording storage is unavailable. Check free space and retry.', 'Recording storage failed. Completed segments are preserved; check free space before recovering.'],
    ['somethingNew', 'Recording could not start. Your existing recordings are unchanged; check the sources and retry.', 'Recording stopped because of a local error. Completed segments remain available for recovery.'],
    ['toString', 'Recording could not start. Your existing recordings are unchanged; check the sources and retry.', 'Recording stopped because of a local error. Completed segments remain available for recovery.'],
  ])('%s', (code, start, runtime) => {
    expect([recordingStartErrorMessage(code), recordingRuntimeErrorMessage(code)]).toEqual([start, runtime]);
  });

  // Only this start failure has a place for the screen; the others ignore it.
  it.each<[string, string]>([
    ['wrongScreenShared', 'The desktop shared a screen without the selected area. Start again and choose the HEADLESS-2 (1280×720) screen when the desktop asks which screen to share.'],
    ['recordingBusy', 'Another recording is already in progress.'],
  ])('%s with the screen to name', (code, start) => {
    expect(recordingStartErrorMessage(code, { screen: 'HEADLESS-2 (1280×720)' })).toBe(start);
  });
});
