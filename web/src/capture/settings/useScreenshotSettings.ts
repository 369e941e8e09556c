// The screenshot settings of one capture, shared by its overlay pages: the
// committed settings the editor receives, the ones being edited in the panel,
// and whether the panel is open on any display.
import { useCallback, useEffect, useState } from 'react';
import { defaultScreenshotBackground, type ScreenshotBackground } from '../../shared/defaults';
import type { AppSettings } from '../../shared/types';
import {
  PREFLIGHT_EVENT,
  PREFLIGHT_KEY_PREFIX,
  publishScreenshotPreflight,
  readPreflight,
  removeOtherSessionKeys,
  type PreflightDetail,
  type PreflightState,
  type ScreenshotSettings,
} from './screenshotPreflight';

export function settingsDefaults(settings: AppSettings): ScreenshotSettings {
  const background = (settings.screenshotBackground as ScreenshotBackground | undefined) ?? defaultScreenshotBackground;
  return { format: settings.screenshotFormat === 'jpeg' ? 'jpeg' : 'png', background: { ...background } };
}

export function useScreenshotSettings(sessionId: string, settings: AppSettings) {
  const defaults = settingsDefaults(settings);
  const fallback = defaults.background;
  const fallbackKey = JSON.stringify(fallback);
  const [committed, setCommitted] = useState<ScreenshotSettings>(() => readPreflight(sessionId, fallback).settings ?? defaults);
  const [edited, setEdited] = useState<ScreenshotSettings>(committed);
  const [open, setOpen] = useState(() => readPreflight(sessionId, fallback).state === 'settings');

  const apply = useCallback((state: PreflightState, next: ScreenshotSettings | null | undefined) => {
    if (next) {
      setCommitted(next);
      setEdited(next);
    }
    setOpen(state === 'settings');
  }, []);

  useEffect(() => {
    removeOtherSessionKeys(sessionId);
  }, [sessionId]);

  useEffect(() => {
    const stored = readPreflight(sessionId, JSON.parse(fallbackKey) as ScreenshotBackground);
    if (stored.settings) {
      setCommitted(stored.settings);
      setEdited(stored.settings);
    }
    if (stored.state) setOpen(stored.state === 'settings');
  }, [sessionId, fallbackKey]);

  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key !== PREFLIGHT_KEY_PREFIX + sessionId) return;
      if (event.newValue !== 'settings' && event.newValue !== 'selecting') return;
      apply(event.newValue, readPreflight(sessionId, JSON.parse(fallbackKey) as ScreenshotBackground).settings);
    };
    const onChanged = (event: Event) => {
      const detail = (event as CustomEvent<PreflightDetail>).detail;
      if (detail?.sessionId === sessionId) apply(detail.state, detail.settings);
    };
    window.addEventListener('storage', onStorage);
    window.addEventListener(PREFLIGHT_EVENT, onChanged);
    return () => {
      window.removeEventListener('storage', onStorage);
      window.removeEventListener(PREFLIGHT_EVENT, onChanged);
    };
  }, [sessionId, fallbackKey, apply]);

  return {
    committed,
    edited,
    setEdited,
    open,
    publish: (state: PreflightState, next?: ScreenshotSettings) => publishScreenshotPreflight(sessionId, state, next),
  };
}

export type ScreenshotSettingsState = ReturnType<typeof useScreenshotSettings>;
