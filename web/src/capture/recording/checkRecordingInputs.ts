// The check before a recording starts: which sources can really be recorded
// and what, if anything, must be fixed first.
import type { RecordingSettings } from '../../shared/defaults';
import type { PermissionStatus } from '../../shared/types';
import { translateCurrent } from '../../shared/translateCurrent';
import type { DesktopCapabilities } from '../captureClient';

export type InputDevice = { id: string; name: string; isDefault: boolean };
export type InputDevices = { microphones: InputDevice[]; cameras: InputDevice[] };

export type PreflightClient = {
  inputDevices?: () => Promise<InputDevices>;
  microphoneStatus: () => Promise<PermissionStatus>;
  requestMicrophonePermission: () => Promise<PermissionStatus>;
  cameraStatus: () => Promise<PermissionStatus>;
  requestCameraPermission: () => Promise<PermissionStatus>;
  interactionPermissionStatus: () => Promise<PermissionStatus>;
};

export type ShownPermissions = {
  microphone?: (status: PermissionStatus) => void;
  camera?: (status: PermissionStatus) => void;
};

export type InputCheck = { settings: RecordingSettings; blockedIssue: string | null };

// Platforms where a source without permission blocks the start rather than
// being left out of the recording. On Linux the microphone and camera statuses
// answer from device presence, so a source without a device blocks as well.
const BLOCKING_PLATFORMS = new Set(['macOs', 'linux']);

const granted = (): Promise<PermissionStatus> => Promise.resolve('granted');

export async function checkRecordingInputs(
  settings: RecordingSettings,
  capabilities: Pick<DesktopCapabilities, 'platform' | 'microphone' | 'camera' | 'session'>,
  client: PreflightClient,
  shown: ShownPermissions = {},
): Promise<InputCheck> {
  // A Wayland session gives no clicks or key presses of other programs: the
  // settings panel shows both switches off with the reason, and a start from
  // settings saved in an X11 session leaves them out instead of failing.
  if (capabilities.session === 'wayland' && (settings.showMouseClicks || settings.recordKeyboardShortcuts))
    settings = { ...settings, showMouseClicks: false, recordKeyboardShortcuts: false };
  const listDevices = client.inputDevices;
  if (!listDevices) return { settings, blockedIssue: null };
  try {
    const [devices, microphoneStatus, cameraStatus, inputMonitoring] = await Promise.all([
      capabilities.microphone || capabilities.camera
        ? listDevices()
        : Promise.resolve<InputDevices>({ microphones: [], cameras: [] }),
      settings.microphone ? client.microphoneStatus() : granted(),
      settings.camera ? client.cameraStatus() : granted(),
      settings.recordKeyboardShortcuts ? client.interactionPermissionStatus() : granted(),
    ]);
    const microphones = devices.microphones ?? [];
    const cameras = devices.cameras ?? [];
    const checked: RecordingSettings = { ...settings };

    if (BLOCKING_PLATFORMS.has(capabilities.platform)) {
      if (settings.microphone) shown.microphone?.(microphoneStatus);
      if (settings.camera) shown.camera?.(cameraStatus);
      if (settings.microphone && microphoneStatus !== 'granted') {
        return { settings, blockedIssue: translateCurrent('recording.startError.microphonePermission') };
      }
      if (settings.camera && cameraStatus !== 'granted') {
        return { settings, blockedIssue: translateCurrent('recording.startError.cameraPermission') };
      }
      // A chosen device that went away is left out rather than blocking.
      if (settings.microphone && !listed(microphones, settings.microphoneDeviceId)) checked.microphone = false;
      if (settings.camera && !listed(cameras, settings.cameraDeviceId)) checked.camera = false;
    } else {
      if (settings.microphone) {
        const status = await finalStatus(microphoneStatus, client.requestMicrophonePermission, shown.microphone);
        if (status !== 'granted' || !listed(microphones, settings.microphoneDeviceId)) checked.microphone = false;
      }
      if (settings.camera) {
        const status = await finalStatus(cameraStatus, client.requestCameraPermission, shown.camera);
        if (status !== 'granted' || !listed(cameras, settings.cameraDeviceId)) checked.camera = false;
      }
    }
    if (settings.recordKeyboardShortcuts && inputMonitoring !== 'granted') {
      return { settings: checked, blockedIssue: translateCurrent('recording.inputMonitoringRequired') };
    }
    return { settings: checked, blockedIssue: null };
  } catch {
    return { settings, blockedIssue: translateCurrent('recording.devicesUnavailable') };
  }
}

function listed(devices: readonly InputDevice[], id: string | null): boolean {
  if (devices.length === 0) return false;
  return id === null || devices.some((device) => device.id === id);
}

async function finalStatus(
  status: PermissionStatus,
  request: () => Promise<PermissionStatus>,
  show: ((status: PermissionStatus) => void) | undefined,
): Promise<PermissionStatus> {
  if (status !== 'notDetermined') {
    show?.(status);
    return status;
  }
  const answer = await request();
  show?.(answer);
  return answer;
}
