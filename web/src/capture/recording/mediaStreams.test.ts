// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { openCameraStream, openMicrophoneStream } from './mediaStreams';

type Input = { kind: MediaDeviceKind; deviceId: string; label: string };

function installDevices(inputs: Input[], streamDevice = 'web-cam') {
  const track = { readyState: 'live', stop: vi.fn(), getSettings: () => ({ deviceId: streamDevice }) };
  const stream = { getTracks: () => [track], getVideoTracks: () => [track] } as unknown as MediaStream;
  const getUserMedia = vi.fn(async (_constraints: MediaStreamConstraints) => stream);
  const enumerateDevices = vi.fn(async () => inputs as unknown as MediaDeviceInfo[]);
  Object.defineProperty(navigator, 'mediaDevices', { value: { getUserMedia, enumerateDevices }, configurable: true });
  return { getUserMedia, stream, track };
}

afterEach(() => {
  Object.defineProperty(navigator, 'mediaDevices', { value: undefined, configurable: true });
});

describe('openCameraStream', () => {
  it('opens the one input carrying the native name, exactly', async () => {
    const { getUserMedia } = installDevices([
      { kind: 'videoinput', deviceId: 'h1', label: 'Integrated Camera' },
      { kind: 'videoinput', deviceId: 'h2', label: 'USB Camera' },
    ]);
    await openCameraStream('USB Camera', '/dev/video2');
    expect(getUserMedia).toHaveBeenCalledWith({
      audio: false,
      video: { width: { ideal: 640 }, height: { ideal: 360 }, deviceId: { exact: 'h2' } },
    });
  });

  it('refuses to guess between two inputs of the same name', async () => {
    const { getUserMedia } = installDevices([
      { kind: 'videoinput', deviceId: 'h1', label: 'USB Camera' },
      { kind: 'videoinput', deviceId: 'h2', label: 'USB Camera' },
    ]);
    await expect(openCameraStream('USB Camera', '/dev/video2')).rejects.toThrow('The selected camera cannot be verified for preview.');
    expect(getUserMedia).not.toHaveBeenCalled();
  });

  it('uses the probe stream when the labels appear and it is the chosen camera', async () => {
    const inputs: Input[] = [{ kind: 'videoinput', deviceId: 'web-cam', label: '' }];
    const { getUserMedia, stream } = installDevices(inputs);
    getUserMedia.mockImplementationOnce(async () => {
      inputs[0]!.label = 'USB Camera';
      return stream;
    });
    await expect(openCameraStream('USB Camera', '/dev/video0')).resolves.toBe(stream);
    expect(getUserMedia).toHaveBeenCalledOnce();
  });
});

describe('openMicrophoneStream', () => {
  it('opens the named input with processing off, and refuses an unknown one', async () => {
    const { getUserMedia } = installDevices([{ kind: 'audioinput', deviceId: 'a1', label: 'Sine source' }]);
    await openMicrophoneStream({ id: 'alsa_input.sine', name: 'Sine source' });
    expect(getUserMedia).toHaveBeenCalledWith({
      video: false,
      audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false, deviceId: { exact: 'a1' } },
    });
    await expect(openMicrophoneStream({ id: 'gone', name: 'Gone' })).rejects.toThrow('The selected microphone is unavailable.');
  });
});
