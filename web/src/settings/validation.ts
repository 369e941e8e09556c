// The checks the window runs on every change of the working copy, in the order
// that decides which message the banner shows. The native side checks again
// on save; these exist so that the person sees why before pressing Save.
import type { MessageKey, MessageValues } from '../i18n';
import { shortcutLabel } from '../shared/format';
import { MAX_PRESET_NAME, MAX_RECORDING_PRESETS, SHORTCUT_ACTIONS, type SettingsDocument } from './settingsDocument';

export type ValidationMessage = { key: MessageKey; values?: MessageValues };

const MAX_PATTERN = 240;
const TOKENS: readonly string[] = ['yyyy', 'MM', 'dd', 'HH', 'mm', 'ss', 'counter'];

export function fileNamePatternError(pattern: string): MessageKey | null {
  const length = Array.from(pattern).length;
  // "." alone names the folder itself; the native rule refuses it as well.
  if (length === 0 || length > MAX_PATTERN || /[/\\\0:]/.test(pattern) || pattern.includes('..') || pattern === '.') {
    return 'settings.filenameUnsafe';
  }
  for (let i = 0; i < pattern.length; i += 1) {
    if (pattern[i] === '}') return 'settings.filenameUnmatched';
    if (pattern[i] !== '{') continue;
    const close = pattern.indexOf('}', i + 1);
    if (close < 0 || !TOKENS.includes(pattern.slice(i + 1, close))) return 'settings.filenameUnsupported';
    i = close;
  }
  return null;
}

export function presetNameValid(name: string): boolean {
  return name.trim() !== '' && name.trim() === name && Array.from(name).length <= MAX_PRESET_NAME;
}

export function validateSettings(settings: SettingsDocument): ValidationMessage | null {
  const pattern = fileNamePatternError(settings.fileNamePattern ?? '');
  if (pattern) return { key: pattern };

  const seen = new Set<string>();
  for (const { action } of SHORTCUT_ACTIONS) {
    const accelerator = settings.shortcuts?.[action];
    if (typeof accelerator !== 'string' || accelerator === '') continue;
    if (seen.has(accelerator)) {
      return { key: 'settings.duplicateShortcut', values: { shortcut: shortcutLabel(accelerator) } };
    }
    seen.add(accelerator);
  }

  const presets = settings.recordingPresets ?? [];
  if (presets.length > MAX_RECORDING_PRESETS) return { key: 'settings.recordingPresetLimit' };
  const ids = new Set<string>();
  for (const preset of presets) {
    if (!presetNameValid(preset.name) || ids.has(preset.id)) return { key: 'settings.recordingPresetNameRequired' };
    ids.add(preset.id);
  }

  const active = settings.activeRecordingPresetId;
  if (active != null && !ids.has(active)) return { key: 'settings.invalid' };
  return null;
}

const two = (n: number) => String(n).padStart(2, '0');

/** The name the pattern gives an output made at `now` (the counter shows as 1). */
export function fileNamePreview(pattern: string, format: string | undefined, now: Date): string {
  const values: Record<string, string> = {
    yyyy: String(now.getFullYear()).padStart(4, '0'),
    MM: two(now.getMonth() + 1),
    dd: two(now.getDate()),
    HH: two(now.getHours()),
    mm: two(now.getMinutes()),
    ss: two(now.getSeconds()),
    counter: '1',
  };
  const name = pattern.replace(/\{([^{}]*)\}/g, (whole, token: string) => (Object.hasOwn(values, token) ? (values[token] ?? whole) : whole));
  return `${name}.${format === 'jpeg' ? 'jpg' : 'png'}`;
}
