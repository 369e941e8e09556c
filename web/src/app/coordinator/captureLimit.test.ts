import { captureLimit } from './captureLimit';
import type { DesktopCapabilities } from '../../shared/types';

const x11: DesktopCapabilities = {
  platform: 'linux',
  session: 'x11',
  screenshot: true,
  recording: true,
  windowRecording: true,
  microphone: true,
  systemAudio: true,
  camera: true,
  cursorCapture: true,
  clickFeedback: true,
};

describe('captureLimit', () => {
  it.each<[string, DesktopCapabilities | null, string | null]>([
    ['unknown capabilities limit nothing', null, null],
    ['an X11 desktop', x11, null],
    ['an older app without the session word', { ...x11, session: undefined }, null],
    ['a Wayland session without the screen', { ...x11, session: 'wayland', screenshot: false, recording: false }, 'coordinator.waylandDescription'],
    ['a Wayland session that takes screenshots only', { ...x11, session: 'wayland', recording: false, windowRecording: false }, 'coordinator.waylandRecordingDescription'],
    ['another session that cannot record says nothing it cannot explain', { ...x11, session: undefined, recording: false }, null],
    ['another session without the screen', { ...x11, session: undefined, screenshot: false, recording: false }, 'coordinator.sessionUnavailableDescription'],
  ])('%s', (_, capabilities, description) => {
    expect(captureLimit(capabilities)?.description ?? null).toBe(description);
  });
});
