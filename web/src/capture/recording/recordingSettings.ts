// The recording settings one start uses: the stored record laid over the
// defaults, with every source the desktop cannot provide switched off, and the
// way an edited copy is written back without losing the stored choices of
// sources this desktop cannot offer.
import {
  defaultRecordingPresentation,
  defaultRecordingSettings,
  type RecordingPresentation,
  type RecordingSettings,
} from '../../shared/defaults';
import type { AppSettings } from '../../shared/types';
import type { DesktopCapabilities } from '../captureClient';

export type RecordingCapabilities = Pick<
  DesktopCapabilities,
  'microphone' | 'systemAudio' | 'camera' | 'cursorCapture' | 'clickFeedback'
>;

export type RecordingPreset = { id: string; name: string; settings: Partial<RecordingSettings> };

type Stored = Partial<RecordingSettings> | null | undefined;

function isPresentation(value: unknown): value is RecordingPresentation {
  if (typeof value !== 'object' || value === null) return false;
  const p = value as Record<string, unknown>;
  return typeof p.cursorStyle === 'string' && typeof p.cursorScale === 'number' && typeof p.cameraBorder === 'boolean';
}

export function effectiveRecordingSettings(stored: Stored, capabilities: RecordingCapabilities): RecordingSettings {
  const merged: RecordingSettings = { ...defaultRecordingSettings, ...(stored ?? {}) };
  return {
    ...merged,
    microphone: merged.microphone === true && capabilities.microphone,
    systemAudio: merged.systemAudio === true && capabilities.systemAudio,
    camera: merged.camera === true && capabilities.camera,
    showsCursor: merged.showsCursor === true && capabilities.cursorCapture,
    showMouseClicks: merged.showMouseClicks === true && capabilities.clickFeedback,
    presentation: isPresentation(merged.presentation) ? merged.presentation : { ...defaultRecordingPresentation },
    cursorFollow: typeof merged.cursorFollow === 'boolean' ? merged.cursorFollow : false,
    codec: typeof merged.codec === 'string' && merged.codec !== '' ? merged.codec : 'h264',
  };
}

type Field = keyof RecordingSettings;

// The stored fields each missing capability protects from the edited copy.
const KEPT_WITHOUT: ReadonlyArray<[keyof RecordingCapabilities, readonly Field[]]> = [
  ['microphone', ['microphone', 'microphoneDeviceId']],
  ['systemAudio', ['systemAudio']],
  ['camera', ['camera', 'cameraDeviceId', 'cameraPreviewMirrored', 'cameraOutputMirrored', 'cameraPosition']],
  ['cursorCapture', ['showsCursor']],
  ['clickFeedback', ['showMouseClicks']],
];

export function mergeRecordingSettings(
  edited: RecordingSettings,
  stored: Stored,
  capabilities: RecordingCapabilities,
): RecordingSettings {
  const merged: Record<string, unknown> = { ...edited };
  for (const [capability, fields] of KEPT_WITHOUT) {
    if (capabilities[capability]) continue;
    for (const field of fields) {
      if (stored && field in stored) merged[field] = stored[field];
    }
  }
  return merged as RecordingSettings;
}

export function recordingPresets(settings: AppSettings): RecordingPreset[] {
  const presets = settings.recordingPresets;
  if (!Array.isArray(presets)) return [];
  return presets.filter(
    (p): p is RecordingPreset =>
      typeof p === 'object' && p !== null && typeof (p as RecordingPreset).id === 'string' && typeof (p as RecordingPreset).name === 'string',
  );
}

export function activeRecordingPreset(settings: AppSettings): RecordingPreset | null {
  const id = settings.activeRecordingPresetId;
  if (typeof id !== 'string') return null;
  return recordingPresets(settings).find((preset) => preset.id === id) ?? null;
}

/** The settings a preset (or, without one, the document's `recording`) gives. */
export function presetRecordingSettings(
  settings: AppSettings,
  presetId: string | null,
  capabilities: RecordingCapabilities,
): RecordingSettings {
  const preset = presetId === null ? null : (recordingPresets(settings).find((p) => p.id === presetId) ?? null);
  return effectiveRecordingSettings(preset ? preset.settings : (settings.recording as Stored), capabilities);
}

export function initialRecordingSettings(
  settings: AppSettings,
  capabilities: RecordingCapabilities,
): { settings: RecordingSettings; presetId: string | null } {
  const preset = activeRecordingPreset(settings);
  return {
    settings: effectiveRecordingSettings(preset ? preset.settings : (settings.recording as Stored), capabilities),
    presetId: preset?.id ?? null,
  };
}

/** The document change that saves an edited copy to `recording` and to the chosen preset. */
export function withRecordingSettings(
  current: AppSettings,
  edited: RecordingSettings,
  presetId: string | null,
  capabilities: RecordingCapabilities,
): AppSettings {
  const next: AppSettings = {
    ...current,
    recording: mergeRecordingSettings(edited, current.recording as Stored, capabilities),
    activeRecordingPresetId: presetId,
  };
  if (presetId !== null && Array.isArray(current.recordingPresets)) {
    next.recordingPresets = current.recordingPresets.map((entry) => {
      const preset = entry as RecordingPreset;
      if (typeof preset !== 'object' || preset === null || preset.id !== presetId) return entry;
      return { ...preset, settings: mergeRecordingSettings(edited, preset.settings, capabilities) };
    });
  }
  return next;
}
