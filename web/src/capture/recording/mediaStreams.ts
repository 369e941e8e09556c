// Opening the page's camera and microphone for the previews. The web view's
// device ids are hashed per origin, so a native device is found by its id only
// when they happen to agree, else by a label no other input shares.
import type { InputDevice } from './checkRecordingInputs';

export class CameraPreviewSelectionUnverifiedError extends Error {
  constructor() {
    super('The selected camera cannot be verified for preview.');
    this.name = 'CameraPreviewSelectionUnverifiedError';
  }
}

const IDEAL_VIDEO = { width: { ideal: 640 }, height: { ideal: 360 } };

function mediaDevices(): MediaDevices | null {
  return typeof navigator !== 'undefined' && navigator.mediaDevices ? navigator.mediaDevices : null;
}

async function inputsOf(devices: MediaDevices, kind: MediaDeviceKind): Promise<MediaDeviceInfo[] | null> {
  try {
    return (await devices.enumerateDevices()).filter((device) => device.kind === kind);
  } catch {
    return null;
  }
}

function match(inputs: readonly MediaDeviceInfo[], name: string | null, id: string | null): MediaDeviceInfo | null {
  const byId = id !== null ? inputs.find((input) => input.deviceId === id) : undefined;
  if (byId) return byId;
  if (name === null) return null;
  const labelled = inputs.filter((input) => input.label === name);
  return labelled.length === 1 ? labelled[0]! : null;
}

const ambiguous = (inputs: readonly MediaDeviceInfo[], name: string | null) =>
  name !== null && inputs.filter((input) => input.label === name).length > 1;

export async function openCameraStream(deviceName: string | null, nativeDeviceId: string | null): Promise<MediaStream> {
  const devices = mediaDevices();
  if (!devices) throw new Error('Camera preview is unavailable.');
  const verify = (deviceName !== null || nativeDeviceId !== null) && nativeDeviceId !== 'windows-default-camera';
  let matched: MediaDeviceInfo | null = null;
  if (verify) {
    const inputs = await inputsOf(devices, 'videoinput');
    if (inputs === null || ambiguous(inputs, deviceName)) throw new CameraPreviewSelectionUnverifiedError();
    matched = match(inputs, deviceName, nativeDeviceId);
    if (!matched) {
      // Labels are hidden until the page holds a camera: open the default one, then look again.
      const probe = await devices.getUserMedia({ audio: false, video: { ...IDEAL_VIDEO, facingMode: 'user' } });
      const again = await inputsOf(devices, 'videoinput');
      matched = again && !ambiguous(again, deviceName) ? match(again, deviceName, nativeDeviceId) : null;
      const live = probe.getVideoTracks().filter((track) => track.readyState === 'live');
      if (matched && live.length === 1 && live[0]!.getSettings().deviceId === matched.deviceId) return probe;
      for (const track of probe.getTracks()) track.stop();
      if (!matched) throw new CameraPreviewSelectionUnverifiedError();
    }
  }
  const video = matched
    ? { ...IDEAL_VIDEO, deviceId: { exact: matched.deviceId } }
    : { ...IDEAL_VIDEO, facingMode: 'user' };
  return devices.getUserMedia({ audio: false, video });
}

export async function openMicrophoneStream(device: Pick<InputDevice, 'id' | 'name'>): Promise<MediaStream> {
  const devices = mediaDevices();
  if (!devices) throw new Error('Microphone preview is unavailable.');
  const inputs = (await inputsOf(devices, 'audioinput')) ?? [];
  const matched = match(inputs, device.name, device.id);
  if (!matched && device.id !== 'windows-default-microphone') throw new Error('The selected microphone is unavailable.');
  // The meter must hear the raw input: processing would hide clipping and echo.
  const processing = { echoCancellation: false, noiseSuppression: false, autoGainControl: false };
  return devices.getUserMedia({
    video: false,
    audio: matched ? { ...processing, deviceId: { exact: matched.deviceId } } : processing,
  });
}
