// The recording panel's state shared by the overlay pages of one capture, kept
// exactly like the screenshot panel's: storage keyed by the capture session id
// and a window event for the page that wrote (it gets no storage event).
// Keys of other sessions are pruned with the screenshot keys.
import type { RecordingSettings } from '../../shared/defaults';
import type { PreflightState } from '../settings/screenshotPreflight';

export const RECORDING_PREFLIGHT_KEY_PREFIX = 'velmora:recording-preflight:';
export const RECORDING_SETTINGS_KEY_PREFIX = 'velmora:recording-settings:';
export const RECORDING_PREFLIGHT_EVENT = 'velmora-recording-preflight-changed';

export type RecordingPreflightDetail = { sessionId: string; state: PreflightState; settings?: RecordingSettings };

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

function parseSettings(text: string | null): RecordingSettings | null {
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as RecordingSettings) : null;
  } catch {
    return null;
  }
}

export function readRecordingPreflight(sessionId: string): {
  state: PreflightState | null;
  settings: RecordingSettings | null;
} {
  try {
    const store = storage();
    const state = store?.getItem(RECORDING_PREFLIGHT_KEY_PREFIX + sessionId) ?? null;
    return {
      state: state === 'settings' || state === 'selecting' ? state : null,
      settings: parseSettings(store?.getItem(RECORDING_SETTINGS_KEY_PREFIX + sessionId) ?? null),
    };
  } catch {
    return { state: null, settings: null };
  }
}

export function publishRecordingPreflight(sessionId: string, state: PreflightState, settings?: RecordingSettings): void {
  try {
    const store = storage();
    if (settings) store?.setItem(RECORDING_SETTINGS_KEY_PREFIX + sessionId, JSON.stringify(settings));
    store?.setItem(RECORDING_PREFLIGHT_KEY_PREFIX + sessionId, state);
  } catch {
    // Other displays then miss this change; this page still applies it below.
  }
  const detail: RecordingPreflightDetail = settings ? { sessionId, state, settings } : { sessionId, state };
  window.dispatchEvent(new CustomEvent<RecordingPreflightDetail>(RECORDING_PREFLIGHT_EVENT, { detail }));
}
