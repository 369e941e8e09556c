// The controls of the recording settings: sources with their permissions and
// devices, pointer and start options, video quality and the troubleshooting
// section. It edits one settings record and reports whether it can start.
import { useEffect, useId, useRef, useState, type ReactElement, type ReactNode } from 'react';
import { useI18n, type MessageKey } from '../../i18n';
import type { RecordingSettings } from '../../shared/defaults';
import type { PermissionStatus, SessionKind } from '../../shared/types';
import { RecordingAppearanceOptions } from '../../settings/RecordingAppearanceOptions';
import { ChoiceField } from './ChoiceField';
import type { CameraPreviewSession } from './cameraPreviewSession';
import type { InputDevice } from './checkRecordingInputs';
import { openMicrophoneStream } from './mediaStreams';
import { RecordingAudioMonitor, type AudioMonitorClient } from './RecordingAudioMonitor';
import { RecordingCameraPreview } from './RecordingCameraPreview';
import { validateRecordingPanel } from './recordingPanelValidation';
import { useRecordingPanelState, type RecordingPanelClient } from './useRecordingPanelState';

export type PanelCapabilities = {
  platform: string;
  microphone: boolean;
  systemAudio: boolean;
  camera: boolean;
  cursorCapture: boolean;
  clickFeedback: boolean;
  session?: SessionKind;
};

const ALL_CAPABILITIES: PanelCapabilities = {
  platform: 'linux',
  microphone: true,
  systemAudio: true,
  camera: true,
  cursorCapture: true,
  clickFeedback: true,
};

export type RecordingSettingsPanelProps = {
  settings: RecordingSettings;
  previewInSelection: boolean;
  onDiagnosticsChange?: (open: boolean) => void;
  capabilities?: PanelCapabilities;
  disabled?: boolean;
  microphonePermission: PermissionStatus;
  cameraPermission: PermissionStatus;
  onChange: (settings: RecordingSettings) => void;
  onRequestMicrophone?: () => Promise<PermissionStatus>;
  onRequestCamera?: () => Promise<PermissionStatus>;
  // Absent where the system has no privacy pane to open (Linux): the buttons are not shown.
  onOpenMicrophoneSettings?: () => Promise<void>;
  onOpenCameraSettings?: () => Promise<void>;
  onOpenInputMonitoringSettings?: () => Promise<void>;
  cameraSession?: CameraPreviewSession | null;
  microphoneStreamFactory?: (device: Pick<InputDevice, 'id' | 'name'>) => Promise<MediaStream>;
  recordingClient?: RecordingPanelClient & AudioMonitorClient;
  displayId: string | null;
  screenPermission?: PermissionStatus;
  onValidationChange?: (valid: boolean, message: string | null) => void;
};

const PERMISSION_TEXT: Readonly<Record<PermissionStatus, MessageKey>> = {
  granted: 'recording.permission.granted',
  denied: 'recording.permission.denied',
  restricted: 'recording.permission.restricted',
  notDetermined: 'recording.permission.notDetermined',
};

const unavailable = (status: PermissionStatus) => status === 'denied' || status === 'restricted';

export function RecordingSettingsPanel(props: RecordingSettingsPanelProps): ReactElement {
  const { t } = useI18n();
  const { settings, microphonePermission, cameraPermission, onChange } = props;
  const capabilities = props.capabilities ?? ALL_CAPABILITIES;
  const disabled = props.disabled ?? false;
  const client = props.recordingClient;
  const panel = useRecordingPanelState({ settings, capabilities, disabled, client, onChange });
  const [troubleshooting, setTroubleshooting] = useState(false);
  const set = (patch: Partial<RecordingSettings>) => onChange({ ...settings, ...patch });
  const busy = panel.pending !== null;
  const notWindows = capabilities.platform !== 'windows';
  // Clicks and key presses in other programs' windows never reach a Wayland client.
  const pressesUnavailable = capabilities.session === 'wayland';
  const pressesReason = useId();
  const showsClicks = settings.showMouseClicks && !pressesUnavailable;
  const recordsShortcuts = settings.recordKeyboardShortcuts && !pressesUnavailable;

  const diagnostics = useRef(props.onDiagnosticsChange);
  diagnostics.current = props.onDiagnosticsChange;
  useEffect(() => {
    diagnostics.current?.(troubleshooting);
  }, [troubleshooting]);
  useEffect(
    () => () => {
      diagnostics.current?.(false);
    },
    [],
  );

  const validation = validateRecordingPanel({
    settings: { ...settings, recordKeyboardShortcuts: recordsShortcuts },
    platform: capabilities.platform,
    actionRunning: busy,
    deviceState: panel.deviceState,
    devices: panel.devices,
    microphonePermission,
    cameraPermission,
    inputMonitoring: client?.interactionPermissionStatus && !panel.inputMonitoring.unreadable ? panel.inputMonitoring.status : null,
  });
  const report = useRef(props.onValidationChange);
  report.current = props.onValidationChange;
  const message = validation.message ? t(validation.message) : null;
  useEffect(() => {
    report.current?.(validation.valid, message);
  }, [validation.valid, message]);

  const microphones = panel.devices?.microphones ?? [];
  const cameras = panel.devices?.cameras ?? [];
  // Why the camera switch cannot be turned on; told beside it, where the user looks.
  const cameraOff = settings.camera || !unavailable(cameraPermission) ? null : cameraPermission === 'restricted' ? 'missing' : 'denied';
  const chosenMicrophone = microphones.find((device) => device.id === settings.microphoneDeviceId) ?? null;
  const chosenCamera = cameras.find((device) => device.id === settings.cameraDeviceId) ?? null;
  const hasDeviceService = Boolean(client?.inputDevices);
  const cameraPreviewEnabled =
    cameraPermission === 'granted' && (!hasDeviceService || (panel.deviceState === 'ready' && chosenCamera !== null));

  const toggle = (
    label: string,
    checked: boolean,
    change: (on: boolean) => void,
    extra: { disabled?: boolean; busyLabel?: string | null; describedBy?: string } = {},
  ) => {
    const text = extra.busyLabel ?? label;
    return (
      <div className="capture-recording-settings__switch">
        <span aria-hidden="true">{text}</span>
        <button
          type="button"
          role="switch"
          className="vl-switch"
          aria-checked={checked}
          aria-label={text}
          aria-describedby={extra.describedBy}
          disabled={extra.disabled}
          onClick={() => change(!checked)}
        />
      </div>
    );
  };
  const deviceList = (label: MessageKey, list: InputDevice[], value: string | null, pick: (id: string) => void) => (
    <label className="vl-field capture-recording-settings__field">
      <span className="vl-field__label">{t(label)}</span>
      <select className="vl-select" value={value ?? ''} onChange={(event) => pick(event.target.value)}>
        <option value="" disabled>
          {t('recording.chooseDevice')}
        </option>
        {list.map((device) => (
          <option key={device.id} value={device.id}>
            {device.isDefault ? `${device.name} · ${t('recording.defaultDevice')}` : device.name}
          </option>
        ))}
      </select>
    </label>
  );
  const choice = <T extends string | number>(label: string, value: T, options: [T, string][], pick: (value: T) => void) => (
    <ChoiceField label={label} value={value} options={options} onPick={pick} />
  );
  const openSettings = (action: 'microphoneSettings' | 'cameraSettings' | 'interactionSettings', open: (() => Promise<void>) | undefined, name?: string): ReactNode =>
    open ? (
      <button
        type="button"
        className="vl-btn vl-btn--secondary vl-btn--sm"
        disabled={busy || disabled}
        aria-label={name ? t('settings.permissions.openSettingsFor', { name }) : undefined}
        onClick={() => panel.run(action, open)}
      >
        {t('coordinator.openSystemSettings')}
      </button>
    ) : null;
  const allow = (name: MessageKey, request: () => void) => (
    <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" disabled={busy || disabled} onClick={request}>
      {t('settings.permissions.allowFor', { name: t(name) })}
    </button>
  );
  const sourceText = (on: boolean, device: InputDevice | null) =>
    !on ? t('recording.sourceOff') : device ? device.name : t('recording.sourceUnavailable');

  const inputMonitoring = panel.inputMonitoring;
  const inputMonitoringName = t('settings.permission.inputMonitoring.title');
  const inputMonitoringButton = (): ReactNode => {
    if (inputMonitoring.status === 'granted') return null;
    if (inputMonitoring.unreadable) {
      return (
        <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" onClick={() => void panel.retryInputMonitoring()}>
          {t('settings.retry')}
        </button>
      );
    }
    const needsSettings = unavailable(inputMonitoring.status) || inputMonitoring.needsSettings;
    if (needsSettings) return openSettings('interactionSettings', props.onOpenInputMonitoringSettings, inputMonitoringName);
    if (!client?.requestInteractionPermission) return null;
    return (
      <button
        type="button"
        className="vl-btn vl-btn--secondary vl-btn--sm"
        disabled={busy || disabled}
        aria-label={t('settings.permissions.requestFor', { name: inputMonitoringName })}
        onClick={panel.requestInputMonitoring}
      >
        {panel.pending === 'interaction' ? t('recording.requestingInputMonitoring') : t('settings.permissions.request')}
      </button>
    );
  };

  const showSummary = troubleshooting && !props.previewInSelection && client && props.screenPermission;
  const hasAudio = capabilities.systemAudio || capabilities.microphone;

  return (
    <fieldset className="capture-recording-settings" disabled={disabled} aria-busy={busy || undefined}>
      {/* The dialog around it already carries this title: the legend only names the group. */}
      <legend className="capture-recording-settings__legend">{t('recording.settings')}</legend>
      {busy ? <p role="status">{t('settings.permissions.pendingHint')}</p> : null}
      {panel.actionError ? <p role="alert">{t(panel.actionError)}</p> : null}
      {showSummary ? (
        <section aria-label={t('recording.permissionsAndSources')}>
          <p>{t('recording.screenPermissionStatus', { value: t(PERMISSION_TEXT[props.screenPermission!]) })}</p>
          {capabilities.microphone ? (
            <p>{t('recording.microphonePermissionStatus', { value: t(PERMISSION_TEXT[microphonePermission]) })}</p>
          ) : null}
          {capabilities.camera ? (
            <p>{t('recording.cameraPermissionStatus', { value: t(PERMISSION_TEXT[cameraPermission]) })}</p>
          ) : null}
          {recordsShortcuts ? (
            <p>{t('recording.inputMonitoringStatus', { value: t(PERMISSION_TEXT[inputMonitoring.status]) })}</p>
          ) : null}
          <p>{t('recording.systemAudioSource', { value: settings.systemAudio && props.displayId ? props.displayId : t('recording.sourceOff') })}</p>
          <p>{t('recording.microphoneSource', { value: sourceText(settings.microphone, chosenMicrophone) })}</p>
          <p>{t('recording.cameraSource', { value: sourceText(settings.camera, chosenCamera) })}</p>
        </section>
      ) : null}
      {hasAudio ? (
        <section aria-label={t('recording.audioSection')}>
          <h3>{t('recording.audioSection')}</h3>
          {capabilities.systemAudio ? toggle(t('recording.systemAudio'), settings.systemAudio, (on) => set({ systemAudio: on })) : null}
          {capabilities.microphone ? (
            <>
              {toggle(
                t('recording.microphone'),
                settings.microphone,
                (on) => (on ? panel.enableSource('microphone', microphonePermission, props.onRequestMicrophone) : set({ microphone: false })),
                {
                  disabled: busy || (unavailable(microphonePermission) && !settings.microphone),
                  busyLabel: panel.pending === 'microphone' ? t('recording.requestingMicrophone') : null,
                },
              )}
              {unavailable(microphonePermission) ? (
                <p>
                  {t('recording.microphonePermissionDisabled')} {openSettings('microphoneSettings', props.onOpenMicrophoneSettings)}
                </p>
              ) : null}
              {notWindows && settings.microphone && microphonePermission === 'notDetermined' && props.onRequestMicrophone
                ? allow('recording.microphone', () => panel.enableSource('microphone', 'notDetermined', props.onRequestMicrophone))
                : null}
              {settings.microphone
                ? deviceList('recording.microphoneDevice', microphones, settings.microphoneDeviceId, (id) => set({ microphoneDeviceId: id }))
                : null}
            </>
          ) : null}
        </section>
      ) : null}
      {capabilities.camera ? (
        <section aria-label={t('recording.cameraSection')}>
          <h3>{t('recording.cameraSection')}</h3>
          <p>{t('recording.cameraSeparateMaterial')}</p>
          {toggle(
            t('recording.camera'),
            settings.camera,
            (on) => (on ? panel.enableSource('camera', cameraPermission, props.onRequestCamera) : set({ camera: false })),
            {
              disabled: busy || (unavailable(cameraPermission) && !settings.camera),
              busyLabel: panel.pending === 'camera' ? t('recording.requestingCamera') : null,
            },
          )}
          {notWindows && settings.camera && cameraPermission === 'notDetermined' && props.onRequestCamera
            ? allow('recording.camera', () => panel.enableSource('camera', 'notDetermined', props.onRequestCamera))
            : null}
          {cameraOff === 'missing' ? (
            // Restricted: no camera is attached at all, which no setting mends.
            <p>{t('recording.cameraNotFound')}</p>
          ) : cameraOff === 'denied' ? (
            <p>
              {t('recording.cameraPermissionDisabled')} {openSettings('cameraSettings', props.onOpenCameraSettings)}
            </p>
          ) : null}
          {settings.camera ? (
            <>
              {props.previewInSelection ? (
                <p>{t('recording.previewInSelection')}</p>
              ) : (
                <RecordingCameraPreview
                  enabled={cameraPreviewEnabled}
                  deviceName={chosenCamera?.name ?? null}
                  nativeDeviceId={settings.cameraDeviceId}
                  mirrored={settings.cameraPreviewMirrored}
                  session={props.cameraSession ?? null}
                />
              )}
              {deviceList('recording.cameraDevice', cameras, settings.cameraDeviceId, (id) => set({ cameraDeviceId: id }))}
              {toggle(t('recording.mirrorCamera'), settings.cameraPreviewMirrored, (on) => set({ cameraPreviewMirrored: on }))}
              <p>{t('recording.cameraSourceHelp')}</p>
              <RecordingAppearanceOptions
                value={settings.presentation}
                showsCursor={false}
                camera
                disabled={disabled}
                onChange={(presentation) => set({ presentation })}
              />
              <p>{t('recording.cameraPlacementHelp')}</p>
            </>
          ) : cameraOff ? null : (
            <p className="capture-recording-settings__camera-off">
              <span aria-hidden="true">◎</span> {t('recording.cameraPreviewOff')}
            </p>
          )}
        </section>
      ) : null}
      <section aria-label={t('recording.pointerSection')}>
        <h3>{t('recording.pointerSection')}</h3>
        {capabilities.cursorCapture && capabilities.clickFeedback ? (
          <>
            {toggle(t('recording.cursorFollow'), settings.cursorFollow, (on) => set({ cursorFollow: on }))}
            <p>{t('recording.cursorFollowHelp')}</p>
          </>
        ) : null}
        {capabilities.cursorCapture ? (
          <>
            {toggle(t('recording.showCursor'), settings.showsCursor, (on) => set({ showsCursor: on }))}
            {settings.showsCursor ? (
              <RecordingAppearanceOptions
                value={settings.presentation}
                showsCursor
                camera={false}
                disabled={disabled}
                onChange={(presentation) => set({ presentation })}
              />
            ) : null}
          </>
        ) : null}
        {capabilities.clickFeedback || pressesUnavailable
          ? toggle(t('recording.showMouseClicks'), showsClicks, (on) => set({ showMouseClicks: on }), {
              disabled: pressesUnavailable,
              describedBy: pressesUnavailable ? pressesReason : undefined,
            })
          : null}
        {toggle(t('recording.recordKeyboardShortcuts'), recordsShortcuts, (on) => set({ recordKeyboardShortcuts: on }), {
          disabled: pressesUnavailable,
          describedBy: pressesUnavailable ? pressesReason : undefined,
        })}
        {pressesUnavailable ? <p id={pressesReason}>{t('recording.waylandNoPresses')}</p> : null}
        {recordsShortcuts ? (
          <>
            <p>{t('recording.shortcutPrivacy')}</p>
            {inputMonitoringButton()}
            {inputMonitoring.status === 'restricted' ? <p>{t('settings.permissions.restrictedHint')}</p> : null}
          </>
        ) : null}
        {toggle(t('recording.countdown3'), settings.countdownSeconds > 0, (on) => set({ countdownSeconds: on ? 3 : 0 }))}
      </section>
      <section aria-label={t('recording.videoSection')} className="capture-recording-settings__video">
        <h3>{t('recording.videoSection')}</h3>
        {choice(t('recording.frameRate'), settings.frameRate, [15, 30, 60].map((fps): [number, string] => [fps, `${fps} FPS`]), (frameRate) =>
          set({ frameRate }),
        )}
        {choice(
          t('recording.outputResolution'),
          settings.outputScale,
          [
            ['original', t('recording.original')],
            ['1080p', '1080p'],
            ['720p', '720p'],
          ],
          (outputScale) => set({ outputScale }),
        )}
        {choice(
          t('recording.quality'),
          settings.quality,
          [
            ['high', t('recording.high')],
            ['standard', t('recording.standard')],
          ],
          (quality) => set({ quality }),
        )}
        {choice(
          t('recording.codec'),
          settings.codec,
          [
            ['h264', t('recording.codec.h264')],
            ['hevc', t('recording.codec.hevc')],
          ],
          (codec) => set({ codec }),
        )}
      </section>
      <button
        type="button"
        className="vl-btn vl-btn--ghost vl-btn--sm capture-recording-settings__troubleshooting"
        aria-expanded={troubleshooting}
        onClick={() => setTroubleshooting((open) => !open)}
      >
        {troubleshooting ? '− ' : '+ '}
        {t('recording.troubleshooting')}
      </button>
      {troubleshooting && !props.previewInSelection && client && hasAudio ? (
        <RecordingAudioMonitor
          compact={false}
          microphoneEnabled={settings.microphone}
          systemAudioEnabled={settings.systemAudio}
          microphonePermission={microphonePermission}
          microphoneDevice={chosenMicrophone}
          displayId={props.displayId}
          client={client}
          openMicrophoneStream={props.microphoneStreamFactory ?? openMicrophoneStream}
          releases={props.cameraSession ?? null}
        />
      ) : null}
      {panel.deviceState === 'failed' ? <p role="alert">{t('recording.devicesUnavailable')}</p> : null}
    </fieldset>
  );
}
