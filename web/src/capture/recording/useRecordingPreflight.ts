// The recording preflight of one overlay page: the settings of this capture
// (shared by its pages), saving them, the input check and the start.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { RecordingSettings } from '../../shared/defaults';
import type { AppSettings, CaptureRequest, PermissionStatus } from '../../shared/types';
import { translateCurrent } from '../../shared/translateCurrent';
import type { DesktopCapabilities } from '../captureClient';
import type { PersistSettings } from '../CaptureOverlayApp';
import type { DisplayInfo } from '../types';
import { checkRecordingInputs, type PreflightClient } from './checkRecordingInputs';
import {
  publishRecordingPreflight,
  readRecordingPreflight,
  RECORDING_PREFLIGHT_EVENT,
  RECORDING_PREFLIGHT_KEY_PREFIX,
  type RecordingPreflightDetail,
} from './recordingPreflightStore';
import { initialRecordingSettings, presetRecordingSettings, withRecordingSettings } from './recordingSettings';
import { useRecordingStart, type RecordingStartClient } from './useRecordingStart';

export const PERMISSION_READ_DELAY_MS = 80;

export type RecordingPreflightClient = RecordingStartClient &
  PreflightClient & {
    requestInteractionPermission?: () => Promise<PermissionStatus>;
    sampleSystemAudio?: (displayId: string) => Promise<unknown>;
    recordingAvailableBytes?: () => Promise<number>;
  };

export type RecordingPreflightOptions = {
  sessionId: string;
  settings: AppSettings;
  capabilities: DesktopCapabilities;
  persistSettings: PersistSettings;
  client: RecordingPreflightClient;
  listening: boolean;
  releasePreviews: () => Promise<void>;
  cancelCapture: () => void;
  display: DisplayInfo;
};

export function useRecordingPreflight(options: RecordingPreflightOptions) {
  const { sessionId, capabilities } = options;
  const initial = () => {
    const stored = readRecordingPreflight(sessionId).settings;
    const fromDocument = initialRecordingSettings(options.settings, capabilities);
    return { settings: stored ?? fromDocument.settings, presetId: fromDocument.presetId };
  };
  const [committed, setCommitted] = useState<RecordingSettings>(() => initial().settings);
  const [edited, setEdited] = useState<RecordingSettings>(committed);
  const [presetId, setPresetId] = useState<string | null>(() => initial().presetId);
  const [panelOpen, setPanelOpen] = useState(() => readRecordingPreflight(sessionId).state === 'settings');
  const [checking, setChecking] = useState(false);
  const [saving, setSaving] = useState(false);
  const [blockedIssue, setBlockedIssue] = useState<string | null>(null);
  const [microphonePermission, setMicrophonePermission] = useState<PermissionStatus>('notDetermined');
  const [cameraPermission, setCameraPermission] = useState<PermissionStatus>('notDetermined');
  // What the panel's own check says of the edited settings.
  const [validation, setValidation] = useState<{ valid: boolean; issue: string | null }>({ valid: false, issue: null });
  const [diagnosticsOpen, setDiagnosticsOpen] = useState(false);
  const attempt = useRef(0);
  const mounted = useRef(true);
  const latest = useRef(options);
  latest.current = options;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // Permission reads: a read that started before a newer read or a check is
  // ignored when it ends.
  const permissionRead = useRef(0);
  const showMicrophone = useCallback((status: PermissionStatus) => {
    permissionRead.current += 1;
    setMicrophonePermission(status);
  }, []);
  const showCamera = useCallback((status: PermissionStatus) => {
    permissionRead.current += 1;
    setCameraPermission(status);
  }, []);
  useEffect(() => {
    if (!options.listening) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const read = () => {
      const mine = ++permissionRead.current;
      const { client, capabilities: caps } = latest.current;
      const status = (has: boolean, ask: () => Promise<PermissionStatus>) =>
        has ? ask().catch((): PermissionStatus => 'notDetermined') : Promise.resolve<PermissionStatus>('restricted');
      void Promise.all([status(caps.microphone, client.microphoneStatus), status(caps.camera, client.cameraStatus)]).then(
        ([microphone, camera]) => {
          if (!mounted.current || permissionRead.current !== mine) return;
          setMicrophonePermission(microphone);
          setCameraPermission(camera);
        },
      );
    };
    const schedule = () => {
      if (document.visibilityState === 'hidden') return;
      clearTimeout(timer);
      timer = setTimeout(read, PERMISSION_READ_DELAY_MS);
    };
    schedule();
    window.addEventListener('focus', schedule);
    document.addEventListener('visibilitychange', schedule);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('focus', schedule);
      document.removeEventListener('visibilitychange', schedule);
    };
  }, [options.listening]);

  // A panel's request answers for the shown state; a read that started earlier is then ignored.
  const requestMicrophone = useCallback(async () => {
    const status = await latest.current.client.requestMicrophonePermission();
    if (mounted.current) showMicrophone(status);
    return status;
  }, [showMicrophone]);
  const requestCamera = useCallback(async () => {
    const status = await latest.current.client.requestCameraPermission();
    if (mounted.current) showCamera(status);
    return status;
  }, [showCamera]);
  const commitEdited = useCallback((next: RecordingSettings) => {
    setCommitted(next);
    setEdited(next);
  }, []);
  const reportValidation = useCallback((valid: boolean, issue: string | null) => setValidation({ valid, issue }), []);

  const start = useRecordingStart({
    client: options.client,
    listening: options.listening,
    releasePreviews: options.releasePreviews,
    cancelCapture: options.cancelCapture,
    display: options.display,
  });

  useEffect(() => {
    const apply = (state: 'settings' | 'selecting', next: RecordingSettings | null | undefined) => {
      if (next) {
        setCommitted(next);
        setEdited(next);
      }
      setPanelOpen(state === 'settings');
    };
    const onStorage = (event: StorageEvent) => {
      if (event.key !== RECORDING_PREFLIGHT_KEY_PREFIX + sessionId) return;
      if (event.newValue !== 'settings' && event.newValue !== 'selecting') return;
      apply(event.newValue, readRecordingPreflight(sessionId).settings);
    };
    const onChanged = (event: Event) => {
      const detail = (event as CustomEvent<RecordingPreflightDetail>).detail;
      if (detail?.sessionId === sessionId) apply(detail.state, detail.settings);
    };
    window.addEventListener('storage', onStorage);
    window.addEventListener(RECORDING_PREFLIGHT_EVENT, onChanged);
    return () => {
      window.removeEventListener('storage', onStorage);
      window.removeEventListener(RECORDING_PREFLIGHT_EVENT, onChanged);
    };
  }, [sessionId]);

  const persistRecordingSettings = useCallback(
    async (next: RecordingSettings, nextPresetId: string | null): Promise<RecordingSettings> => {
      const saved = await latest.current.persistSettings((current) =>
        withRecordingSettings(current, next, nextPresetId, latest.current.capabilities),
      );
      const taken = initialRecordingSettings(saved, latest.current.capabilities);
      if (mounted.current) {
        setCommitted(taken.settings);
        setEdited(taken.settings);
        setPresetId(taken.presetId);
        setPanelOpen(false);
      }
      publishRecordingPreflight(sessionId, 'selecting', taken.settings);
      return taken.settings;
    },
    [sessionId],
  );

  /** Saves the edited settings, checks the inputs and configures the start. */
  const confirm = useCallback(
    async (target: CaptureRequest) => {
      if (target.kind === 'window' && !latest.current.capabilities.windowRecording) return;
      if (saving || checking || (start.recording.phase !== 'idle' && start.recording.phase !== 'failed')) return;
      attempt.current += 1;
      const mine = attempt.current;
      const current = () => mounted.current && attempt.current === mine;
      setSaving(true);
      setChecking(true);
      setBlockedIssue(null);
      start.setRecordingError(null);
      try {
        let saved: RecordingSettings;
        try {
          saved = await persistRecordingSettings(edited, presetId);
        } catch {
          if (current()) start.setRecordingError(translateCurrent('settings.saveError'));
          return;
        }
        const check = await checkRecordingInputs(saved, latest.current.capabilities, latest.current.client, {
          microphone: (status) => current() && showMicrophone(status),
          camera: (status) => current() && showCamera(status),
        });
        if (!current()) return;
        if (check.blockedIssue !== null) {
          setBlockedIssue(check.blockedIssue);
          setPanelOpen(true);
          publishRecordingPreflight(sessionId, 'settings', saved);
          return;
        }
        start.configure(target, check.settings);
      } finally {
        if (current()) {
          setSaving(false);
          setChecking(false);
        }
      }
    },
    [saving, checking, start, edited, presetId, persistRecordingSettings, sessionId, showMicrophone, showCamera],
  );

  const openSettings = useCallback(() => {
    attempt.current += 1;
    setChecking(false);
    setSaving(false);
    setBlockedIssue(null);
    setPanelOpen(true);
    publishRecordingPreflight(sessionId, 'settings');
  }, [sessionId]);

  const choosePreset = useCallback(
    (id: string | null) => {
      setPresetId(id);
      setEdited(presetRecordingSettings(latest.current.settings, id, latest.current.capabilities));
    },
    [],
  );

  const cancelSettings = useCallback(() => {
    if (saving) return;
    setEdited(committed);
    setPresetId(initialRecordingSettings(latest.current.settings, latest.current.capabilities).presetId);
    setBlockedIssue(null);
    setPanelOpen(false);
    publishRecordingPreflight(sessionId, 'selecting', committed);
  }, [saving, committed, sessionId]);

  /** The panel's confirm: saves, and after a blocked start checks again and starts. */
  const confirmSettings = useCallback(
    async (target: CaptureRequest | null) => {
      if (saving) return;
      const blocked = blockedIssue !== null;
      if (blocked && !validation.valid) return;
      setSaving(true);
      start.setRecordingError(null);
      try {
        let checked: RecordingSettings = edited;
        if (blocked) {
          const check = await checkRecordingInputs(edited, latest.current.capabilities, latest.current.client);
          if (!mounted.current) return;
          if (check.blockedIssue !== null) {
            setBlockedIssue(check.blockedIssue);
            return;
          }
          checked = check.settings;
        }
        let saved: RecordingSettings;
        try {
          saved = await persistRecordingSettings(edited, presetId);
        } catch {
          if (mounted.current) start.setRecordingError(translateCurrent('settings.saveError'));
          return;
        }
        if (blocked && mounted.current) {
          setBlockedIssue(null);
          if (target) start.configure(target, blocked ? checked : saved);
        }
      } finally {
        if (mounted.current) setSaving(false);
      }
    },
    [saving, blockedIssue, validation.valid, edited, presetId, persistRecordingSettings, start],
  );

  return {
    ...start,
    openSettings,
    choosePreset,
    cancelSettings,
    confirmSettings,
    committed,
    edited,
    setEdited,
    commitEdited,
    presetId,
    panelOpen,
    checking,
    saving,
    blockedIssue,
    microphonePermission,
    cameraPermission,
    requestMicrophone,
    requestCamera,
    preflightValid: validation.valid,
    preflightIssue: validation.issue,
    reportValidation,
    diagnosticsOpen,
    setDiagnosticsOpen,
    confirm,
  };
}

export type RecordingPreflight = ReturnType<typeof useRecordingPreflight>;
