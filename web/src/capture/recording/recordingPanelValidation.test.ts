import { describe, expect, it } from 'vitest';
import { validateRecordingPanel, type PanelValidationInput } from './recordingPanelValidation';

const mic = { id: 'mic-1', name: 'USB Mic', isDefault: true };
const cam = { id: 'cam-1', name: 'Webcam', isDefault: true };
const base: PanelValidationInput = {
  settings: { microphone: false, microphoneDeviceId: null, camera: false, cameraDeviceId: null, recordKeyboardShortcuts: false },
  platform: 'linux',
  actionRunning: false,
  deviceState: 'ready',
  devices: { microphones: [mic], cameras: [cam] },
  microphonePermission: 'granted',
  cameraPermission: 'granted',
  inputMonitoring: 'granted',
};
const on = (patch: Partial<PanelValidationInput['settings']>) => ({ ...base.settings, ...patch });

describe('validateRecordingPanel', () => {
  it.each<[string, Partial<PanelValidationInput>, boolean, string | null]>([
    ['nothing to check', {}, true, null],
    ['an action running comes first', { actionRunning: true, deviceState: 'failed' }, false, 'settings.permissions.pendingHint'],
    ['devices loading', { deviceState: 'loading' }, false, 'recording.checkingDevices'],
    ['devices failed', { deviceState: 'failed' }, false, 'recording.devicesUnavailable'],
    ['microphone not granted blocks', { settings: on({ microphone: true, microphoneDeviceId: 'mic-1' }), microphonePermission: 'notDetermined' }, false, 'recording.startError.microphonePermission'],
    ['camera denied blocks', { settings: on({ camera: true, cameraDeviceId: 'cam-1' }), cameraPermission: 'denied' }, false, 'recording.startError.cameraPermission'],
    ['on windows a denied microphone is left out', { platform: 'windows', settings: on({ microphone: true }), microphonePermission: 'denied' }, true, 'recording.startWithoutMicrophone'],
    ['a microphone that went away is left out', { settings: on({ microphone: true, microphoneDeviceId: 'gone' }) }, true, 'recording.startWithoutMicrophone'],
    ['no camera at all is left out', { settings: on({ camera: true }), devices: { microphones: [mic], cameras: [] } }, true, 'recording.startWithoutCamera'],
    ['listed devices pass', { settings: on({ microphone: true, microphoneDeviceId: 'mic-1', camera: true, cameraDeviceId: 'cam-1' }) }, true, null],
    ['shortcut badges need Input Monitoring', { settings: on({ recordKeyboardShortcuts: true }), inputMonitoring: 'notDetermined' }, false, 'recording.inputMonitoringRequired'],
    ['an unreadable Input Monitoring status does not block', { settings: on({ recordKeyboardShortcuts: true }), inputMonitoring: null }, true, null],
    ['a blocking issue wins over Input Monitoring', { deviceState: 'loading', settings: on({ recordKeyboardShortcuts: true }), inputMonitoring: 'denied' }, false, 'recording.checkingDevices'],
  ])('%s', (_name, patch, valid, message) => {
    expect(validateRecordingPanel({ ...base, ...patch })).toEqual({ valid, message });
  });
});
