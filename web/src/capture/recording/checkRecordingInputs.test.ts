// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { defaultRecordingSettings, type RecordingSettings } from '../../shared/defaults';
import type { PermissionStatus } from '../../shared/types';
import { checkRecordingInputs, type InputDevices, type PreflightClient } from './checkRecordingInputs';

const devices: InputDevices = {
  microphones: [{ id: 'mic-1', name: 'Built-in', isDefault: true }],
  cameras: [{ id: 'cam-1', name: 'Webcam', isDefault: true }],
};
const capabilities = (platform: string) => ({ platform, microphone: true, camera: true });

function client(statuses: { microphone?: PermissionStatus; camera?: PermissionStatus; input?: PermissionStatus; requested?: PermissionStatus } = {}) {
  return {
    inputDevices: vi.fn(async () => devices),
    microphoneStatus: vi.fn(async () => statuses.microphone ?? 'granted'),
    requestMicrophonePermission: vi.fn(async () => statuses.requested ?? 'granted'),
    cameraStatus: vi.fn(async () => statuses.camera ?? 'granted'),
    requestCameraPermission: vi.fn(async () => statuses.requested ?? 'granted'),
    interactionPermissionStatus: vi.fn(async () => statuses.input ?? 'granted'),
  } satisfies PreflightClient;
}

const settings = (patch: Partial<RecordingSettings>): RecordingSettings => ({ ...defaultRecordingSettings, ...patch });
const micOn = settings({ microphone: true, microphoneDeviceId: 'mic-1' });

describe('checkRecordingInputs on Linux', () => {
  type Statuses = { microphone?: PermissionStatus; camera?: PermissionStatus; input?: PermissionStatus };
  it.each<[string, RecordingSettings, Statuses, string | null]>([
    ['microphone without permission', micOn, { microphone: 'denied' }, 'Allow microphone access before recording.'],
    ['camera without permission', settings({ camera: true }), { camera: 'restricted' }, 'Allow camera access before recording.'],
    ['shortcut badges without Input Monitoring', settings({ recordKeyboardShortcuts: true }), { input: 'denied' }, 'Input Monitoring permission is required for shortcut badges.'],
    ['everything granted', micOn, {}, null],
  ])('%s', async (_name, input, statuses, issue) => {
    const shown = vi.fn();
    const check = await checkRecordingInputs(input, capabilities('linux'), client(statuses), { microphone: shown });
    expect(check.blockedIssue).toBe(issue);
    if (input.microphone) expect(shown).toHaveBeenCalledWith(statuses.microphone ?? 'granted');
  });

  it('records without a chosen microphone that disappeared', async () => {
    const check = await checkRecordingInputs(settings({ microphone: true, microphoneDeviceId: 'gone' }), capabilities('linux'), client());
    expect(check).toEqual({ settings: settings({ microphone: false, microphoneDeviceId: 'gone' }), blockedIssue: null });
  });

  it('asks only for what the settings use', async () => {
    const fake = client();
    await checkRecordingInputs(defaultRecordingSettings, { platform: 'linux', microphone: false, camera: false }, fake);
    expect(fake.inputDevices).not.toHaveBeenCalled();
    expect(fake.microphoneStatus).not.toHaveBeenCalled();
    expect(fake.cameraStatus).not.toHaveBeenCalled();
    expect(fake.interactionPermissionStatus).not.toHaveBeenCalled();
  });

  it('treats a failing check as a blocking issue and passes without a device service', async () => {
    const failing = { ...client(), inputDevices: vi.fn(async () => Promise.reject(new Error('gone'))) };
    expect((await checkRecordingInputs(micOn, capabilities('linux'), failing)).blockedIssue).toBe(
      'Input devices could not be checked. Reconnect them and retry.',
    );
    const { inputDevices: _unused, ...withoutDevices } = client({ microphone: 'denied' });
    expect(await checkRecordingInputs(micOn, capabilities('linux'), withoutDevices)).toEqual({ settings: micOn, blockedIssue: null });
  });
});

describe('checkRecordingInputs on Windows', () => {
  it.each([
    ['a request that is granted keeps the microphone', 'granted' as const, true],
    ['a request that is refused drops the microphone', 'denied' as const, false],
  ])('%s', async (_name, requested, kept) => {
    const fake = client({ microphone: 'notDetermined', requested });
    const check = await checkRecordingInputs(micOn, capabilities('windows'), fake);
    expect(fake.requestMicrophonePermission).toHaveBeenCalledOnce();
    expect(check).toEqual({ settings: { ...micOn, microphone: kept }, blockedIssue: null });
  });
});

describe('checkRecordingInputs in a Wayland session', () => {
  it('leaves clicks and shortcut badges out instead of blocking on a permission that cannot exist there', async () => {
    const asked = client({ input: 'denied' });
    const stored = settings({ showMouseClicks: true, recordKeyboardShortcuts: true, showsCursor: true });
    const check = await checkRecordingInputs(stored, { ...capabilities('linux'), session: 'wayland' }, asked);
    expect(check.blockedIssue).toBeNull();
    expect(check.settings).toEqual({ ...stored, showMouseClicks: false, recordKeyboardShortcuts: false });
    expect(asked.interactionPermissionStatus).not.toHaveBeenCalled();

    const x11 = await checkRecordingInputs(stored, { ...capabilities('linux'), session: 'x11' }, client({ input: 'denied' }));
    expect(x11.blockedIssue).toBe('Input Monitoring permission is required for shortcut badges.');
  });
});
