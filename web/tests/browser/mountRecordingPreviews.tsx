// Served by the dev server so a Chromium test can run the recording previews
// against the browser's own (fake) camera and microphone.
import { createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { CameraPreviewSession } from '../../src/capture/recording/cameraPreviewSession';
import { openCameraStream, openMicrophoneStream } from '../../src/capture/recording/mediaStreams';
import { RecordingAudioMonitor } from '../../src/capture/recording/RecordingAudioMonitor';
import { RecordingCameraPreview } from '../../src/capture/recording/RecordingCameraPreview';

declare global {
  interface Window {
    __root?: Root;
    __session?: CameraPreviewSession;
  }
}

/** The first microphone and camera the browser lists, as the helper would name them. */
async function firstInputs() {
  const probe = await navigator.mediaDevices.getUserMedia({ audio: true, video: true });
  const inputs = await navigator.mediaDevices.enumerateDevices();
  probe.getTracks().forEach((track) => track.stop());
  const microphone = inputs.find((input) => input.kind === 'audioinput')!;
  const camera = inputs.find((input) => input.kind === 'videoinput')!;
  return { microphone: { id: microphone.deviceId, name: microphone.label }, camera: { id: camera.deviceId, name: camera.label } };
}

export async function mountRecordingPreviews() {
  window.__root?.unmount();
  document.body.innerHTML = '<div id="host"></div>';
  const { microphone, camera } = await firstInputs();
  const session = new CameraPreviewSession();
  session.configure(true, camera.id);
  window.__session = session;
  window.__root = createRoot(document.getElementById('host')!);
  window.__root.render(
    createElement('div', null, [
      createElement(RecordingCameraPreview, {
        key: 'camera',
        enabled: true,
        deviceName: camera.name,
        nativeDeviceId: camera.id,
        session,
        openStream: openCameraStream,
      }),
      createElement(RecordingAudioMonitor, {
        key: 'audio',
        compact: false,
        microphoneEnabled: true,
        systemAudioEnabled: false,
        microphonePermission: 'granted',
        microphoneDevice: microphone,
        displayId: null,
        client: { recordingAvailableBytes: async () => 50 * 1024 ** 3 },
        openMicrophoneStream,
        releases: session,
      }),
    ]),
  );
}

/** Unmounts and reports whether every input the previews held was released in time. */
export async function releaseAll(): Promise<boolean> {
  const session = window.__session!;
  window.__root?.unmount();
  window.__root = undefined;
  try {
    await session.releaseForRecording();
    return true;
  } catch {
    return false;
  }
}
