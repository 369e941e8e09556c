// The settings panel's own state: the one permission action that may run, the
// device lists, the Input Monitoring status, and the refresh when the window
// comes back, which waits for a running action.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { RecordingSettings } from '../../shared/defaults';
import type { PermissionStatus } from '../../shared/types';
import { classifyPermissionError } from '../../shared/clients/permissionsClient';
import type { MessageKey } from '../../i18n';
import type { InputDevices } from './checkRecordingInputs';
import type { DeviceListState } from './recordingPanelValidation';

export const PANEL_REFRESH_DELAY_MS = 80;

export type PanelAction =
  | 'microphone'
  | 'camera'
  | 'interaction'
  | 'microphoneSettings'
  | 'cameraSettings'
  | 'interactionSettings';

export type RecordingPanelClient = {
  inputDevices?: () => Promise<InputDevices>;
  interactionPermissionStatus?: () => Promise<PermissionStatus>;
  requestInteractionPermission?: () => Promise<PermissionStatus>;
};

export type RecordingPanelOptions = {
  settings: RecordingSettings;
  capabilities: { microphone: boolean; camera: boolean };
  disabled: boolean;
  client: RecordingPanelClient | undefined;
  onChange: (settings: RecordingSettings) => void;
};

export type InputMonitoringState = { status: PermissionStatus; unreadable: boolean; needsSettings: boolean };

const SETTINGS_ACTIONS: ReadonlySet<PanelAction> = new Set(['microphoneSettings', 'cameraSettings', 'interactionSettings']);

export function useRecordingPanelState({ settings, capabilities, disabled, client, onChange }: RecordingPanelOptions) {
  const [pending, setPending] = useState<PanelAction | null>(null);
  const [actionError, setActionError] = useState<MessageKey | null>(null);
  const [devices, setDevices] = useState<InputDevices | null>(null);
  const [deviceState, setDeviceState] = useState<DeviceListState>('idle');
  const [inputMonitoring, setInputMonitoring] = useState<InputMonitoringState>({
    status: 'notDetermined',
    unreadable: false,
    needsSettings: false,
  });
  const latest = useRef({ settings, client, onChange, capabilities });
  latest.current = { settings, client, onChange, capabilities };
  const actionToken = useRef(0);
  const running = useRef<Promise<void> | null>(null);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      actionToken.current += 1;
    };
  }, []);

  const listRead = useRef(0);
  const listDevices = useCallback(async () => {
    const { client: c, capabilities: caps } = latest.current;
    if (!c?.inputDevices || !(caps.microphone || caps.camera)) return;
    const mine = ++listRead.current;
    setDeviceState('loading');
    try {
      const list = await c.inputDevices();
      if (!alive.current || mine !== listRead.current) return;
      setDevices(list);
      setDeviceState('ready');
      const s = latest.current.settings;
      if (s.microphone && s.microphoneDeviceId === null && list.microphones[0]) {
        latest.current.onChange({ ...s, microphoneDeviceId: list.microphones[0].id });
      } else if (s.camera && s.cameraDeviceId === null && list.cameras[0]) {
        latest.current.onChange({ ...s, cameraDeviceId: list.cameras[0].id });
      }
    } catch {
      if (alive.current && mine === listRead.current) setDeviceState('failed');
    }
  }, []);

  const readInputMonitoring = useCallback(async () => {
    const read = latest.current.client?.interactionPermissionStatus;
    if (!read) return;
    try {
      const status = await read();
      if (!alive.current) return;
      setInputMonitoring((old) => ({ status, unreadable: false, needsSettings: status === 'granted' ? false : old.needsSettings }));
    } catch {
      if (alive.current) setInputMonitoring((old) => ({ ...old, unreadable: true }));
    }
  }, []);

  const refresh = useCallback(async () => {
    while (running.current) await running.current;
    await Promise.all([listDevices(), readInputMonitoring()]);
  }, [listDevices, readInputMonitoring]);

  useEffect(() => {
    void refresh();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const schedule = () => {
      if (document.visibilityState === 'hidden') return;
      clearTimeout(timer);
      timer = setTimeout(() => void refresh(), PANEL_REFRESH_DELAY_MS);
    };
    window.addEventListener('focus', schedule);
    document.addEventListener('visibilitychange', schedule);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('focus', schedule);
      document.removeEventListener('visibilitychange', schedule);
    };
  }, [refresh]);

  /** Runs one permission action; an action that a newer one replaced is ignored when it ends. */
  const run = useCallback(
    (action: PanelAction, work: () => Promise<void>) => {
      if (disabled || running.current) return;
      const mine = ++actionToken.current;
      setPending(action);
      setActionError(null);
      const done = (async () => {
        try {
          await work();
        } catch (error) {
          if (mine !== actionToken.current) return;
          if (action === 'interaction' && classifyPermissionError(error).kind === 'openSettings') {
            setInputMonitoring((old) => ({ ...old, status: 'denied', needsSettings: true }));
          } else {
            setActionError(SETTINGS_ACTIONS.has(action) ? 'settings.permissions.openFailed' : 'settings.permissions.requestFailed');
          }
        }
      })();
      running.current = done;
      void done.finally(() => {
        if (running.current === done) running.current = null;
        if (alive.current && mine === actionToken.current) setPending(null);
        void listDevices();
      });
    },
    [disabled, listDevices],
  );

  /** Turns a source on: with its permission granted at once, else after a granted request. */
  const enableSource = useCallback(
    (source: 'microphone' | 'camera', permission: PermissionStatus, request: (() => Promise<PermissionStatus>) | undefined) => {
      if (disabled || running.current || permission === 'denied' || permission === 'restricted') return;
      const turnOn = (s: RecordingSettings): RecordingSettings => {
        const list = source === 'microphone' ? devices?.microphones : devices?.cameras;
        const idKey = source === 'microphone' ? 'microphoneDeviceId' : 'cameraDeviceId';
        return { ...s, [source]: true, [idKey]: s[idKey] ?? list?.[0]?.id ?? null };
      };
      if (permission === 'granted' || !request) {
        onChange(turnOn(settings));
        return;
      }
      const mine = actionToken.current + 1;
      run(source, async () => {
        const answer = await request();
        if (answer === 'granted' && mine === actionToken.current && alive.current) {
          latest.current.onChange(turnOn(latest.current.settings));
        }
      });
    },
    [disabled, devices, settings, onChange, run],
  );

  const requestInputMonitoring = useCallback(() => {
    const request = latest.current.client?.requestInteractionPermission;
    if (!request) return;
    run('interaction', async () => {
      const status = await request();
      if (alive.current) setInputMonitoring((old) => ({ status, unreadable: false, needsSettings: status === 'granted' ? false : old.needsSettings }));
    });
  }, [run]);

  return {
    pending,
    actionError,
    devices,
    deviceState,
    inputMonitoring,
    run,
    enableSource,
    requestInputMonitoring,
    retryInputMonitoring: readInputMonitoring,
  };
}
