import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { englishMessages } from '../../i18n/catalogs';
import { defaultRecordingSettings, type RecordingSettings } from '../../shared/defaults';
import type { PermissionStatus } from '../../shared/types';
import { RecordingSettingsPanel, type RecordingSettingsPanelProps } from './RecordingSettingsPanel';

const devices = {
  microphones: [
    { id: 'mic-a', name: 'Desk Mic', isDefault: false },
    { id: 'mic-b', name: 'Headset', isDefault: true },
  ],
  cameras: [],
};

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

type Harness = Partial<RecordingSettingsPanelProps> & { initial?: Partial<RecordingSettings> };

function mount({ initial, ...props }: Harness = {}) {
  const changes: RecordingSettings[] = [];
  const validations: [boolean, string | null][] = [];
  function Host() {
    const [settings, setSettings] = useState<RecordingSettings>({ ...defaultRecordingSettings, ...initial });
    return (
      <RecordingSettingsPanel
        settings={settings}
        previewInSelection={false}
        microphonePermission="notDetermined"
        cameraPermission="granted"
        displayId="main"
        onChange={(next) => {
          changes.push(next);
          setSettings(next);
        }}
        onValidationChange={(valid, message) => validations.push([valid, message])}
        {...props}
      />
    );
  }
  render(<Host />);
  return { changes, validations, last: () => validations[validations.length - 1] };
}

const microphoneSwitch = () => screen.getByRole('switch', { name: /Microphone|Requesting microphone/ }) as HTMLInputElement;

describe('RecordingSettingsPanel', () => {
  it('asks for the microphone, then turns it on with the first device', async () => {
    const request = deferred<PermissionStatus>();
    const inputDevices = vi.fn().mockResolvedValue(devices);
    const { changes, last } = mount({
      onRequestMicrophone: () => request.promise,
      recordingClient: { inputDevices },
    });
    await act(async () => {});
    fireEvent.click(microphoneSwitch());
    expect(screen.getByText('Requesting microphone…')).toBeTruthy();
    expect(last()).toEqual([false, 'Complete the permission request in the system dialog. You can return here at any time.']);
    await act(async () => request.resolve('granted'));
    const on = changes[changes.length - 1]!;
    expect(on.microphone).toBe(true);
    expect(on.microphoneDeviceId).toBe('mic-a');
    expect((screen.getByRole('combobox', { name: 'Microphone device' }) as HTMLSelectElement).value).toBe('mic-a');
    expect(screen.getByRole('option', { name: 'Headset · Default' })).toBeTruthy();
  });

  it('keeps a denied microphone switch off and blocks a stored one', async () => {
    mount({ microphonePermission: 'denied', recordingClient: { inputDevices: vi.fn().mockResolvedValue(devices) } });
    await act(async () => {});
    expect(microphoneSwitch().disabled).toBe(true);
    expect(screen.getByText(/Microphone access is disabled/)).toBeTruthy();
    // Linux has no privacy pane to open.
    expect(screen.queryByRole('button', { name: /system settings/i })).toBeNull();

    document.body.innerHTML = '';
    const { last } = mount({
      microphonePermission: 'denied',
      initial: { microphone: true, microphoneDeviceId: 'mic-a' },
      recordingClient: { inputDevices: vi.fn().mockResolvedValue(devices) },
    });
    await act(async () => {});
    expect(microphoneSwitch().disabled).toBe(false);
    expect(last()).toEqual([false, 'Allow microphone access before recording.']);
  });

  it.each([
    ['restricted', 'No camera was found. Connect a camera to record with it.', 'Camera access is disabled'],
    ['denied', 'Camera access is disabled in system settings.', 'No camera was found'],
  ] as const)('says why the camera is off when it is %s, beside the camera switch', async (cameraPermission, shown, notShown) => {
    mount({ cameraPermission, recordingClient: { inputDevices: vi.fn().mockResolvedValue(devices) } });
    await act(async () => {});
    const camera = screen.getByRole('region', { name: 'Camera' });
    expect(within(camera).getByText(shown, { exact: false })).toBeTruthy();
    expect(screen.queryByText(notShown, { exact: false })).toBeNull();
    // The switch cannot be turned on, so the section offers no preview to turn it on for.
    expect(within(camera).queryByText(englishMessages['recording.cameraPreviewOff'])).toBeNull();
  });

  it('blocks shortcut badges without Input Monitoring and offers the request', async () => {
    const requestInteractionPermission = vi.fn().mockResolvedValue('granted');
    const { last } = mount({
      initial: { recordKeyboardShortcuts: true },
      recordingClient: { interactionPermissionStatus: vi.fn().mockResolvedValue('notDetermined'), requestInteractionPermission },
    });
    await act(async () => {});
    expect(last()).toEqual([false, 'Input Monitoring permission is required for shortcut badges.']);
    fireEvent.click(screen.getByRole('button', { name: 'Request Input Monitoring access' }));
    await act(async () => {});
    expect(last()).toEqual([true, null]);
  });

  it('a Wayland session: clicks and shortcut badges are off and disabled with the reason, and never block', async () => {
    const interactionPermissionStatus = vi.fn().mockResolvedValue('denied');
    const { last } = mount({
      capabilities: { platform: 'linux', session: 'wayland', microphone: true, systemAudio: true, camera: true, cursorCapture: true, clickFeedback: false },
      initial: { showMouseClicks: true, recordKeyboardShortcuts: true },
      recordingClient: { interactionPermissionStatus },
    });
    await act(async () => {});
    const reason = screen.getByText(englishMessages['recording.waylandNoPresses']);
    for (const name of ['Show mouse clicks', 'Record shortcut badges']) {
      const toggle = screen.getByRole('switch', { name }) as HTMLButtonElement;
      expect(toggle.disabled).toBe(true);
      expect(toggle.getAttribute('aria-checked')).toBe('false');
      expect(toggle.getAttribute('aria-describedby')).toBe(reason.id);
    }
    expect(screen.queryByRole('button', { name: 'Request Input Monitoring access' })).toBeNull();
    expect(last()).toEqual([true, null]);

    document.body.innerHTML = '';
    mount({ capabilities: { platform: 'linux', session: 'x11', microphone: true, systemAudio: true, camera: true, cursorCapture: true, clickFeedback: true } });
    expect((screen.getByRole('switch', { name: 'Show mouse clicks' }) as HTMLButtonElement).disabled).toBe(false);
    expect((screen.getByRole('switch', { name: 'Record shortcut badges' }) as HTMLButtonElement).disabled).toBe(false);
    expect(screen.queryByText(englishMessages['recording.waylandNoPresses'])).toBeNull();
  });

  it('a status that cannot be read offers a retry and does not block', async () => {
    const status = vi.fn().mockRejectedValueOnce(new Error('no')).mockResolvedValue('granted');
    const { last } = mount({ initial: { recordKeyboardShortcuts: true }, recordingClient: { interactionPermissionStatus: status } });
    await act(async () => {});
    expect(last()).toEqual([true, null]);
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await act(async () => {});
    expect(screen.queryByRole('button', { name: 'Retry' })).toBeNull();
  });

  it('waits for a running request before the focus refresh reads devices again', async () => {
    vi.useFakeTimers();
    try {
      const request = deferred<PermissionStatus>();
      const inputDevices = vi.fn().mockResolvedValue(devices);
      mount({ onRequestMicrophone: () => request.promise, recordingClient: { inputDevices } });
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(inputDevices).toHaveBeenCalledTimes(1);
      fireEvent.click(microphoneSwitch());
      fireEvent.focus(window);
      await act(() => vi.advanceTimersByTimeAsync(200));
      expect(inputDevices).toHaveBeenCalledTimes(1);
      await act(async () => request.resolve('denied'));
      await act(() => vi.advanceTimersByTimeAsync(0));
      // Once after the action and once for the refresh that waited.
      expect(inputDevices).toHaveBeenCalledTimes(3);
    } finally {
      vi.useRealTimers();
    }
  });

  it('reports a failed device list as not startable', async () => {
    const { last } = mount({ recordingClient: { inputDevices: vi.fn().mockRejectedValue(new Error('gone')) } });
    await act(async () => {});
    expect(last()).toEqual([false, 'Input devices could not be checked. Reconnect them and retry.']);
    expect(screen.getByRole('alert').textContent).toBe('Input devices could not be checked. Reconnect them and retry.');
  });
});
