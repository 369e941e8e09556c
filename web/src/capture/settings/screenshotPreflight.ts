// The screenshot settings panel's state shared by the overlay pages of one
// capture (one window per display): browser storage keyed by the capture
// session id, plus a window event for the writing page itself (the browser
// raises no storage event in the window that wrote).
import { defaultScreenshotBackground, type ScreenshotBackground } from '../../shared/defaults';

export type ScreenshotFormat = 'png' | 'jpeg';
export type ScreenshotSettings = { format: ScreenshotFormat; background: ScreenshotBackground };
export type PreflightState = 'settings' | 'selecting';

export const PREFLIGHT_KEY_PREFIX = 'velmora:screenshot-preflight:';
export const SETTINGS_KEY_PREFIX = 'velmora:screenshot-settings:';
export const PREFLIGHT_EVENT = 'velmora-screenshot-preflight-changed';

export type PreflightDetail = { sessionId: string; state: PreflightState; settings?: ScreenshotSettings };

const KINDS = new Set(['original', 'transparent', 'solid', 'gradient', 'blur']);
const SIZES = new Set(['none', 'small', 'medium', 'large']);
const COLOR = /^#[0-9a-fA-F]{8}$/;

export function isValidBackground(value: unknown): value is ScreenshotBackground {
  if (typeof value !== 'object' || value === null) return false;
  const b = value as Record<string, unknown>;
  return (
    typeof b.kind === 'string' &&
    KINDS.has(b.kind) &&
    typeof b.color === 'string' &&
    COLOR.test(b.color) &&
    typeof b.secondaryColor === 'string' &&
    COLOR.test(b.secondaryColor) &&
    typeof b.angleDegrees === 'number' &&
    b.angleDegrees >= 0 &&
    b.angleDegrees <= 360 &&
    typeof b.padding === 'string' &&
    SIZES.has(b.padding) &&
    typeof b.cornerRadius === 'string' &&
    SIZES.has(b.cornerRadius) &&
    typeof b.shadow === 'boolean'
  );
}

/** Stored settings, or null for anything that is not exactly a valid record. */
export function parseStoredSettings(text: string | null, fallbackBackground: ScreenshotBackground): ScreenshotSettings | null {
  if (text === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null) return null;
  const { format, background } = value as Record<string, unknown>;
  if (format !== 'png' && format !== 'jpeg') return null;
  if (background === undefined) return { format, background: { ...fallbackBackground } };
  return isValidBackground(background) ? { format, background } : null;
}

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function readPreflight(
  sessionId: string,
  fallbackBackground: ScreenshotBackground = defaultScreenshotBackground,
): { state: PreflightState | null; settings: ScreenshotSettings | null } {
  try {
    const store = storage();
    const state = store?.getItem(PREFLIGHT_KEY_PREFIX + sessionId) ?? null;
    return {
      state: state === 'settings' || state === 'selecting' ? state : null,
      settings: parseStoredSettings(store?.getItem(SETTINGS_KEY_PREFIX + sessionId) ?? null, fallbackBackground),
    };
  } catch {
    return { state: null, settings: null };
  }
}

export function publishScreenshotPreflight(sessionId: string, state: PreflightState, settings?: ScreenshotSettings): void {
  try {
    const store = storage();
    if (settings) store?.setItem(SETTINGS_KEY_PREFIX + sessionId, JSON.stringify(settings));
    store?.setItem(PREFLIGHT_KEY_PREFIX + sessionId, state);
  } catch {
    // Other displays then miss this change; this page still applies it below.
  }
  const detail: PreflightDetail = settings ? { sessionId, state, settings } : { sessionId, state };
  window.dispatchEvent(new CustomEvent<PreflightDetail>(PREFLIGHT_EVENT, { detail }));
}

const SESSION_KEY_PREFIXES = ['velmora:screenshot-', 'velmora:recording-'];

/**
 * Removes the panel keys of every other capture session. Only one capture runs
 * at a time, and keys left behind would otherwise pile up until the storage
 * quota silently refuses the writes that keep the displays in step.
 */
export function removeOtherSessionKeys(sessionId: string, store: Storage | null = storage()): void {
  if (!store) return;
  try {
    const stale: string[] = [];
    for (let i = 0; i < store.length; i += 1) {
      const key = store.key(i);
      if (key === null || !SESSION_KEY_PREFIXES.some((prefix) => key.startsWith(prefix))) continue;
      const separator = key.indexOf(':', 'velmora:'.length);
      if (separator < 0) continue;
      if (key.slice(separator + 1) !== sessionId) stale.push(key);
    }
    for (const key of stale) store.removeItem(key);
  } catch {
    // A storage that cannot be listed is left as it is.
  }
}
