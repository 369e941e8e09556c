// @vitest-environment jsdom
import { beforeEach, expect, it } from 'vitest';
import { defaultRecordingSettings } from '../../shared/defaults';
import {
  publishRecordingPreflight,
  readRecordingPreflight,
  RECORDING_PREFLIGHT_EVENT,
  RECORDING_SETTINGS_KEY_PREFIX,
  type RecordingPreflightDetail,
} from './recordingPreflightStore';

beforeEach(() => localStorage.clear());

it('writes both keys of the session, raises the event on this window and reads back', () => {
  const seen: RecordingPreflightDetail[] = [];
  const listener = (event: Event) => seen.push((event as CustomEvent<RecordingPreflightDetail>).detail);
  window.addEventListener(RECORDING_PREFLIGHT_EVENT, listener);
  const settings = { ...defaultRecordingSettings, frameRate: 60 };
  publishRecordingPreflight('s1', 'settings');
  publishRecordingPreflight('s1', 'selecting', settings);
  window.removeEventListener(RECORDING_PREFLIGHT_EVENT, listener);
  expect(seen).toEqual([
    { sessionId: 's1', state: 'settings' },
    { sessionId: 's1', state: 'selecting', settings },
  ]);
  expect(localStorage.getItem('velmora:recording-preflight:s1')).toBe('selecting');
  expect(readRecordingPreflight('s1')).toEqual({ state: 'selecting', settings });
  expect(readRecordingPreflight('s2')).toEqual({ state: null, settings: null });
});

it.each([
  ['unreadable JSON', '{'],
  ['a list', '[]'],
  ['a number', '3'],
])('reads %s as no settings', (_name, text) => {
  localStorage.setItem(RECORDING_SETTINGS_KEY_PREFIX + 's1', text);
  localStorage.setItem('velmora:recording-preflight:s1', 'other');
  expect(readRecordingPreflight('s1')).toEqual({ state: null, settings: null });
});
