// Edits of the working copy that touch recording settings and presets. Each
// returns a new document; the active preset follows every recording change so
// that it always holds the setup the person sees.
import { MAX_RECORDING_PRESETS, type EditableRecording, type RecordingPreset, type SettingsDocument } from './settingsDocument';

const copy = (recording: EditableRecording | undefined): EditableRecording =>
  JSON.parse(JSON.stringify(recording ?? {})) as EditableRecording;

let fallbackCounter = 0;

/** A random version 4 UUID, or a counter-based one where the page has no generator. */
export function newPresetId(random: Pick<Crypto, 'randomUUID'> | null = globalThis.crypto ?? null): string {
  if (random && typeof random.randomUUID === 'function') return random.randomUUID();
  fallbackCounter += 1;
  return `00000000-0000-4000-8000-${String(fallbackCounter).padStart(12, '0')}`;
}

export function withRecording(settings: SettingsDocument, recording: EditableRecording): SettingsDocument {
  const active = settings.activeRecordingPresetId;
  const presets = settings.recordingPresets;
  const next: SettingsDocument = { ...settings, recording };
  if (active != null && presets?.some((p) => p.id === active)) {
    next.recordingPresets = presets.map((p) => (p.id === active ? { ...p, settings: copy(recording) } : p));
  }
  return next;
}

export function addPreset(settings: SettingsDocument, name: string, id: string = newPresetId()): SettingsDocument {
  const presets = settings.recordingPresets ?? [];
  if (presets.length >= MAX_RECORDING_PRESETS) return settings;
  const preset: RecordingPreset = { id, name, settings: copy(settings.recording) };
  return { ...settings, recordingPresets: [...presets, preset], activeRecordingPresetId: id };
}

export function selectPreset(settings: SettingsDocument, id: string): SettingsDocument {
  const preset = settings.recordingPresets?.find((p) => p.id === id);
  if (!preset) return settings;
  return { ...settings, activeRecordingPresetId: id, recording: copy(preset.settings) };
}

function mapPreset(settings: SettingsDocument, id: string, change: (p: RecordingPreset) => RecordingPreset): SettingsDocument {
  return { ...settings, recordingPresets: (settings.recordingPresets ?? []).map((p) => (p.id === id ? change(p) : p)) };
}

export const updatePresetFromCurrent = (settings: SettingsDocument, id: string) =>
  mapPreset(settings, id, (p) => ({ ...p, settings: copy(settings.recording) }));

export const renamePreset = (settings: SettingsDocument, id: string, name: string) =>
  mapPreset(settings, id, (p) => ({ ...p, name }));

export function removePreset(settings: SettingsDocument, id: string): SettingsDocument {
  const next: SettingsDocument = {
    ...settings,
    recordingPresets: (settings.recordingPresets ?? []).filter((p) => p.id !== id),
  };
  if (settings.activeRecordingPresetId === id) next.activeRecordingPresetId = null;
  return next;
}
