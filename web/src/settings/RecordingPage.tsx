import { useEffect, useState } from 'react';
import { useI18n, type MessageKey } from '../i18n';
import { appClient } from '../shared/clients';
import type { SessionKind } from '../shared/types';
import { defaultRecordingSettings } from '../shared/defaults';
import { SelectField, SettingsCard, SwitchField } from './fields';
import type { PageProps } from './pageProps';
import { addPreset, removePreset, renamePreset, selectPreset, updatePresetFromCurrent, withRecording } from './presets';
import { RecordingAppearanceOptions } from './RecordingAppearanceOptions';
import { MAX_PRESET_NAME, MAX_RECORDING_PRESETS, type EditableRecording } from './settingsDocument';

const SWITCHES = [
  ['systemAudio', 'recording.systemAudio'],
  ['microphone', 'recording.microphone'],
  ['camera', 'recording.camera'],
  ['showsCursor', 'recording.showCursor'],
  ['cursorFollow', 'recording.cursorFollow'],
  ['showMouseClicks', 'recording.showMouseClicks'],
  ['recordKeyboardShortcuts', 'recording.recordKeyboardShortcuts'],
] as const satisfies readonly (readonly [keyof EditableRecording, MessageKey])[];

// The switches that need clicks or key presses in other programs' windows,
// which a Wayland session never hands to Velmora.
const NEEDS_PRESSES: ReadonlySet<keyof EditableRecording> = new Set(['showMouseClicks', 'recordKeyboardShortcuts']);

// The running session once the app has said it; unknown keeps every switch.
function useSessionKind(): SessionKind | null {
  const [kind, setKind] = useState<SessionKind | null>(null);
  useEffect(() => {
    let live = true;
    appClient
      .desktopCapabilities()
      .then((capabilities) => {
        if (live) setKind(capabilities?.session ?? null);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);
  return kind;
}

export function RecordingPage({ settings, edit }: PageProps) {
  const { t } = useI18n();
  const recording: EditableRecording = settings.recording ?? { ...defaultRecordingSettings };
  const setRecording = (patch: Partial<EditableRecording>) =>
    edit((s) => withRecording(s, { ...(s.recording ?? {}), ...patch }));
  const presets = settings.recordingPresets ?? [];
  const pressesReason = useSessionKind() === 'wayland' ? t('recording.waylandNoPresses') : null;
  const onOff = (on: unknown) => t(on === true ? 'recording.sourceOn' : 'recording.sourceOff');

  return (
    <SettingsCard title={t('settings.section.recording')} description={t('settings.recordingDescription')}>
      <SelectField<string>
        label={t('recording.codec')}
        value={recording.codec ?? 'h264'}
        options={[
          { value: 'h264', label: t('recording.codec.h264') },
          { value: 'hevc', label: t('recording.codec.hevc') },
        ]}
        onChange={(codec) => setRecording({ codec })}
      />
      <SelectField<number>
        label={t('recording.frameRate')}
        ariaLabel={t('settings.recordingFrameRate')}
        value={recording.frameRate ?? 30}
        options={[15, 30, 60].map((fps) => ({ value: fps, label: `${fps} FPS` }))}
        onChange={(frameRate) => setRecording({ frameRate })}
      />
      <SelectField<string>
        label={t('recording.quality')}
        ariaLabel={t('settings.recordingQuality')}
        value={recording.quality ?? 'high'}
        options={[
          { value: 'high', label: t('recording.high') },
          { value: 'standard', label: t('recording.standard') },
        ]}
        onChange={(quality) => setRecording({ quality })}
      />
      <SelectField<string>
        label={t('recording.outputResolution')}
        ariaLabel={t('settings.defaultOutputResolution')}
        value={recording.outputScale ?? 'original'}
        options={[
          { value: 'original', label: t('recording.original') },
          { value: '1080p', label: '1080p' },
          { value: '720p', label: '720p' },
        ]}
        onChange={(outputScale) => setRecording({ outputScale })}
      />
      {SWITCHES.map(([key, labelKey]) => (
        <SwitchField
          key={key}
          label={t(labelKey)}
          checked={recording[key] === true}
          onChange={(on) => setRecording({ [key]: on })}
          unavailable={NEEDS_PRESSES.has(key) ? pressesReason : null}
        />
      ))}
      <RecordingAppearanceOptions
        value={recording.presentation}
        showsCursor={recording.showsCursor === true}
        camera={recording.camera === true}
        onChange={(presentation) => setRecording({ presentation })}
      />
      {recording.camera === true && <p className="settings-note settings-field--wide">{t('recording.cameraSourceHelp')}</p>}
      <SwitchField
        label={t('recording.countdown3')}
        checked={recording.countdownSeconds === 3}
        onChange={(on) => setRecording({ countdownSeconds: on ? 3 : 0 })}
      />

      <div className="settings-presets settings-field--wide">
        <h3>{t('settings.recordingPresets')}</h3>
        <p className="settings-note">{t('settings.recordingPresetsDescription')}</p>
        <button
          type="button"
          className="vl-btn vl-btn--secondary vl-btn--sm"
          disabled={presets.length >= MAX_RECORDING_PRESETS}
          onClick={() =>
            edit((s) => addPreset(s, t('settings.recordingPresetDefaultName', { count: (s.recordingPresets?.length ?? 0) + 1 })))
          }
        >
          {t('settings.addRecordingPreset')}
        </button>
        {presets.length === 0 && <p className="settings-note">{t('settings.recordingPresetsEmpty')}</p>}
        {presets.map((preset, index) => {
          const count = index + 1;
          const active = settings.activeRecordingPresetId === preset.id;
          return (
            <fieldset key={preset.id} className="settings-preset">
              <legend>{t('settings.recordingPresetLegend', { count })}</legend>
              <label className="vl-field">
                <span className="vl-field__label">{t('settings.presetName')}</span>
                <input
                  className="vl-input"
                  type="text"
                  maxLength={MAX_PRESET_NAME}
                  aria-label={t('settings.recordingPresetNameAria', { count })}
                  value={preset.name}
                  onChange={(e) => edit((s) => renamePreset(s, preset.id, e.target.value))}
                />
              </label>
              <p className="settings-note">
                {t('settings.recordingPresetSummary', {
                  fps: String(preset.settings.frameRate ?? 30),
                  microphone: onOff(preset.settings.microphone),
                  camera: onOff(preset.settings.camera),
                })}
              </p>
              <div className="settings-preset__actions">
                <button
                  type="button"
                  className="vl-btn vl-btn--secondary vl-btn--sm"
                  aria-pressed={active}
                  onClick={() => edit((s) => selectPreset(s, preset.id))}
                >
                  {t(active ? 'settings.recordingPresetActive' : 'settings.useRecordingPreset')}
                </button>
                <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" onClick={() => edit((s) => updatePresetFromCurrent(s, preset.id))}>
                  {t('settings.updateRecordingPreset')}
                </button>
                <button
                  type="button"
                  className="vl-btn vl-btn--secondary vl-btn--sm"
                  aria-label={t('settings.removeRecordingPresetAria', { name: preset.name })}
                  onClick={() => edit((s) => removePreset(s, preset.id))}
                >
                  {t('settings.removePreset')}
                </button>
              </div>
            </fieldset>
          );
        })}
      </div>
    </SettingsCard>
  );
}
