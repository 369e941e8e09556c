import { invoke, type UnlistenFn } from '../bridge';
import { asCommandError } from '../commandError';
import { onWindowFocus } from '../shellWindow';
import { PERMISSION_STATUSES, type PermissionStatus } from '../types';

export type PermissionKind = 'screen' | 'accessibility' | 'inputMonitoring' | 'microphone' | 'camera' | 'speech';

const COMMANDS: Readonly<Record<PermissionKind, { status: string; request: string; openSettings: string }>> = {
  screen: {
    status: 'screen_capture_status',
    request: 'request_screen_permission',
    openSettings: 'open_screen_recording_settings',
  },
  accessibility: {
    status: 'accessibility_status',
    request: 'request_accessibility_permission',
    openSettings: 'open_accessibility_settings',
  },
  inputMonitoring: {
    status: 'interaction_permission_status',
    request: 'request_interaction_permission',
    openSettings: 'open_input_monitoring_settings',
  },
  microphone: {
    status: 'microphone_status',
    request: 'request_microphone_permission',
    openSettings: 'open_microphone_settings',
  },
  camera: { status: 'camera_status', request: 'request_camera_permission', openSettings: 'open_camera_settings' },
  speech: {
    status: 'speech_permission_status',
    request: 'request_speech_permission',
    openSettings: 'open_speech_recognition_settings',
  },
};

async function statusWord(command: string): Promise<PermissionStatus> {
  const answer = await invoke<unknown>(command);
  if (typeof answer === 'string' && (PERMISSION_STATUSES as readonly string[]).includes(answer)) {
    return answer as PermissionStatus;
  }
  throw new Error('Permission service returned an invalid state.');
}

export const permissionsClient = {
  status: (kind: PermissionKind) => statusWord(COMMANDS[kind].status),
  request: (kind: PermissionKind) => statusWord(COMMANDS[kind].request),
  openSettings: (kind: PermissionKind) => invoke<null>(COMMANDS[kind].openSettings),
  onWindowFocus: (handler: () => void): Promise<UnlistenFn> => onWindowFocus(handler),
};

export type PermissionErrorClass = { kind: 'restartRequired' | 'openSettings' | 'failed' };

export function classifyPermissionError(error: unknown): PermissionErrorClass {
  switch (asCommandError(error)?.code) {
    case 'permissionRestartRequired':
      return { kind: 'restartRequired' };
    case 'permissionDenied':
    case 'microphoneDenied':
    case 'cameraDenied':
      return { kind: 'openSettings' };
    default:
      return { kind: 'failed' };
  }
}
