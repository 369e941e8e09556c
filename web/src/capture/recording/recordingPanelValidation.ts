// Whether the settings panel's current choices can start a recording, and the
// one sentence that says why not (or what will be left out).
import type { RecordingSettings } from '../../shared/defaults';
import type { PermissionStatus } from '../../shared/types';
import type { MessageKey } from '../../i18n';
import type { InputDevices } from './checkRecordingInputs';

export type DeviceListState = 'idle' | 'loading' | 'ready' | 'failed';

export type PanelValidationInput = {
  settings: Pick<RecordingSettings, 'microphone' | 'microphoneDeviceId' | 'camera' | 'cameraDeviceId' | 'recordKeyboardShortcuts'>;
  platform: string;
  actionRunning: boolean;
  deviceState: DeviceListState;
  devices: InputDevices | null;
  microphonePermission: PermissionStatus;
  cameraPermission: PermissionStatus;
  /** Null when the status could not be read (or the client cannot read it). */
  inputMonitoring: PermissionStatus | null;
};

export type PanelValidation = { valid: boolean; message: MessageKey | null };

const unavailable = (status: PermissionStatus) => status === 'denied' || status === 'restricted';

// Checked only once the list is known; by then an unset choice has taken the
// first device, so one still unset means there is none.
const unlisted = (state: DeviceListState, devices: InputDevices['microphones'] | undefined, id: string | null) =>
  state === 'ready' && !(devices ?? []).some((device) => device.id === id);

export function validateRecordingPanel(input: PanelValidationInput): PanelValidation {
  const base = firstIssue(input);
  if (
    base.valid &&
    input.settings.recordKeyboardShortcuts &&
    input.inputMonitoring !== null &&
    input.inputMonitoring !== 'granted'
  ) {
    return { valid: false, message: 'recording.inputMonitoringRequired' };
  }
  return base;
}

function firstIssue({ settings, platform, actionRunning, deviceState, devices, microphonePermission, cameraPermission }: PanelValidationInput): PanelValidation {
  if (actionRunning) return { valid: false, message: 'settings.permissions.pendingHint' };
  if (deviceState === 'loading') return { valid: false, message: 'recording.checkingDevices' };
  if (deviceState === 'failed') return { valid: false, message: 'recording.devicesUnavailable' };
  const blocking = platform !== 'windows';
  if (blocking && settings.microphone && microphonePermission !== 'granted') {
    return { valid: false, message: 'recording.startError.microphonePermission' };
  }
  if (blocking && settings.camera && cameraPermission !== 'granted') {
    return { valid: false, message: 'recording.startError.cameraPermission' };
  }
  if (settings.microphone && unavailable(microphonePermission)) return { valid: true, message: 'recording.startWithoutMicrophone' };
  if (settings.camera && unavailable(cameraPermission)) return { valid: true, message: 'recording.startWithoutCamera' };
  if (settings.microphone && unlisted(deviceState, devices?.microphones, settings.microphoneDeviceId)) {
    return { valid: true, message: 'recording.startWithoutMicrophone' };
  }
  if (settings.camera && unlisted(deviceState, devices?.cameras, settings.cameraDeviceId)) {
    return { valid: true, message: 'recording.startWithoutCamera' };
  }
  return { valid: true, message: null };
}
