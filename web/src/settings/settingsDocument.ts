// The members of the settings document that this window edits. The rest of the
// document travels through unchanged, so members are read with their absent
// forms in mind.
import type { LanguageSetting, MessageKey } from '../i18n';
import { defaultScreenshotBackground, type RecordingPresentation, type RecordingSettings } from '../shared/defaults';
import type { AppSettings, JsonObject } from '../shared/types';
import type { Background } from './BackgroundSettingsControl';

export const SHORTCUT_ACTIONS = [
  { action: 'capture', labelKey: 'settings.shortcut.capture' },
  { action: 'record', labelKey: 'settings.shortcut.record' },
  { action: 'pauseResumeRecording', labelKey: 'settings.shortcut.pauseResume' },
  { action: 'stopRecording', labelKey: 'settings.shortcut.stop' },
  { action: 'copyLastCapture', labelKey: 'settings.shortcut.copyLast' },
  { action: 'openHistory', labelKey: 'settings.shortcut.quickHistory' },
  { action: 'repeatLastRegion', labelKey: 'settings.shortcut.repeatRegion' },
  { action: 'captureText', labelKey: 'ocr.captureText' },
] as const satisfies readonly { action: string; labelKey: MessageKey }[];

export type ShortcutAction = (typeof SHORTCUT_ACTIONS)[number]['action'];

export const AUTOMATION_LINKS = [
  { labelKey: 'settings.shortcut.capture', url: 'velmora://capture/area' },
  { labelKey: 'settings.shortcut.repeatRegion', url: 'velmora://capture/repeat' },
  { labelKey: 'settings.shortcut.record', url: 'velmora://record/area' },
  { labelKey: 'settings.shortcut.copyLast', url: 'velmora://history/latest/copy' },
  { labelKey: 'delivery.previewLatest', url: 'velmora://history/latest/preview' },
  { labelKey: 'settings.shortcut.openHistory', url: 'velmora://history/open' },
] as const satisfies readonly { labelKey: MessageKey; url: string }[];

export type AutomationUrl = (typeof AUTOMATION_LINKS)[number]['url'];

/**
 * The link that starts each shortcut's action, for sessions where Velmora
 * cannot register global shortcuts and the desktop's keyboard settings bind a
 * command instead. Actions missing here have no link (Quick history's link
 * would open the full History window instead). The desktop entry lists the
 * same links as its actions.
 */
export const SHORTCUT_LINKS: Readonly<Partial<Record<ShortcutAction, AutomationUrl>>> = {
  capture: 'velmora://capture/area',
  record: 'velmora://record/area',
  copyLastCapture: 'velmora://history/latest/copy',
  repeatLastRegion: 'velmora://capture/repeat',
};

/** The command a desktop's keyboard settings run: the link through the desktop's own opener. */
export const shortcutCommand = (url: AutomationUrl): string => `xdg-open ${url}`;

export type EditableRecording = Partial<RecordingSettings> & JsonObject & { presentation?: RecordingPresentation | null };

export type RecordingPreset = { id: string; name: string; settings: EditableRecording };

export type SettingsDocument = AppSettings & {
  schemaVersion?: number;
  screenshotFormat?: 'png' | 'jpeg';
  defaultSaveDirectory?: string | null;
  fileNamePattern?: string;
  shortcuts?: JsonObject & Partial<Record<ShortcutAction, string | null>>;
  screenshotBackground?: Background;
  recording?: EditableRecording;
  recordingPresets?: RecordingPreset[];
  activeRecordingPresetId?: string | null;
  retentionDays?: number;
  launchAtLogin?: boolean;
  automaticallyCheckForUpdates?: boolean;
  language: LanguageSetting;
};

export const MAX_RECORDING_PRESETS = 16;
export const MAX_PRESET_NAME = 64;

/** The loaded document with the members the window shows filled in. */
export function normalizeLoaded(settings: SettingsDocument): SettingsDocument {
  return {
    ...settings,
    dimensionUnit: settings.dimensionUnit ?? 'pixels',
    screenshotBackground: settings.screenshotBackground ?? ({ ...defaultScreenshotBackground } as Background),
  };
}

/** Dirty compares the JSON text, so member order counts as the native side writes it. */
export const sameDocument = (a: SettingsDocument | null, b: SettingsDocument | null) =>
  JSON.stringify(a) === JSON.stringify(b);
