import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { CameraPreviewSession } from './cameraPreviewSession';
import { CameraPreviewSelectionUnverifiedError } from './mediaStreams';
import { RecordingCameraPreview } from './RecordingCameraPreview';

function stream() {
  const track = { readyState: 'live', stop: vi.fn() };
  return { stream: { getTracks: () => [track], getVideoTracks: () => [track] } as unknown as MediaStream, track };
}

describe('RecordingCameraPreview', () => {
  beforeEach(() => {
    vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
  });

  it.each([
    ['an unverifiable camera', new CameraPreviewSelectionUnverifiedError(), 'The preview cannot verify the selected camera. Recording will still use the selected source.'],
    ['any other failure', new Error('busy'), 'Preview unavailable'],
  ])('shows %s with a retry that opens again', async (_name, failure, text) => {
    const opened = stream();
    const openStream = vi.fn().mockRejectedValueOnce(failure).mockResolvedValueOnce(opened.stream);
    render(<RecordingCameraPreview enabled deviceName="Cam" nativeDeviceId={null} openStream={openStream} />);
    await act(async () => {});
    expect(screen.getByText(text)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Retry preview' }));
    await act(async () => {});
    expect(screen.getByText('Live preview')).toBeTruthy();
    expect(openStream).toHaveBeenCalledTimes(2);
  });

  it('waits while disabled, and leaves a stream of the session running when it goes', async () => {
    const opened = stream();
    const session = new CameraPreviewSession();
    session.configure(true, null);
    const view = render(<RecordingCameraPreview enabled={false} deviceName="Cam" nativeDeviceId={null} session={session} openStream={async () => opened.stream} />);
    expect(screen.getByText('Waiting for camera access…')).toBeTruthy();
    view.rerender(<RecordingCameraPreview enabled deviceName="Cam" nativeDeviceId={null} session={session} openStream={async () => opened.stream} />);
    await act(async () => {});
    expect(view.container.querySelector('[data-state="live"]')).toBeTruthy();
    view.unmount();
    expect(opened.track.stop).not.toHaveBeenCalled();
  });

  it('stops a stream it opened itself when it goes', async () => {
    const opened = stream();
    const view = render(<RecordingCameraPreview enabled deviceName="Cam" nativeDeviceId={null} openStream={async () => opened.stream} />);
    await act(async () => {});
    view.unmount();
    expect(opened.track.stop).toHaveBeenCalled();
  });
});
