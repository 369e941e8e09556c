import { isLanguageSetting, type LanguageSetting } from '../../i18n';
import type { Theme } from '../types';

/** What the native side injects into an interactive window before any script runs. */
export type WindowBootstrap = {
  schemaVersion: 1;
  token: string;
  theme: Theme;
  language: LanguageSetting;
};

declare global {
  interface Window {
    __VELMORA_WINDOW_BOOTSTRAP__?: unknown;
  }
}

const TOKEN = /^[0-9a-f-]{36}$/;

export function isTheme(value: unknown): value is Theme {
  return value === 'light' || value === 'dark' || value === 'system';
}

/**
 * The window's bootstrap when every member is valid, else null. Read afresh on
 * each call: a window without one (overlays, the recording bar) simply never
 * reports readiness.
 */
export function readWindowBootstrap(): WindowBootstrap | null {
  const value: unknown = window.__VELMORA_WINDOW_BOOTSTRAP__;
  if (typeof value !== 'object' || value === null) return null;
  const candidate = value as Record<string, unknown>;
  const { schemaVersion, token, theme, language } = candidate;
  if (schemaVersion !== 1) return null;
  if (typeof token !== 'string' || !TOKEN.test(token)) return null;
  if (!isTheme(theme) || !isLanguageSetting(language)) return null;
  return { schemaVersion, token, theme, language };
}
