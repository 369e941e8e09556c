// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { defaultScreenshotBackground } from '../../shared/defaults';
import {
  parseStoredSettings,
  PREFLIGHT_EVENT,
  publishScreenshotPreflight,
  readPreflight,
  removeOtherSessionKeys,
  type PreflightDetail,
} from './screenshotPreflight';

const background = { ...defaultScreenshotBackground, kind: 'solid', color: '#112233FF' };
const stored = (patch: object) => JSON.stringify({ format: 'png', background: { ...background, ...patch } });

describe('parseStoredSettings', () => {
  it.each([
    ['a valid record', stored({}), { format: 'png', background }],
    ['no background: the fallback', JSON.stringify({ format: 'jpeg' }), { format: 'jpeg', background: defaultScreenshotBackground }],
    ['a six-digit colour', stored({ color: '#112233' }), null],
    ['lower-case hex digits', stored({ secondaryColor: '#aabbccdd' }), { format: 'png', background: { ...background, secondaryColor: '#aabbccdd' } }],
    ['an unknown kind', stored({ kind: 'pattern' }), null],
    ['an angle over 360', stored({ angleDegrees: 361 }), null],
    ['an unknown padding', stored({ padding: 'huge' }), null],
    ['a shadow that is no boolean', stored({ shadow: 'yes' }), null],
    ['an unknown format', JSON.stringify({ format: 'gif' }), null],
    ['unreadable JSON', '{', null],
    ['nothing', null, null],
  ])('%s', (_name, text, expected) => {
    expect(parseStoredSettings(text, defaultScreenshotBackground)).toEqual(expected);
  });
});

describe('publishing', () => {
  beforeEach(() => localStorage.clear());

  it('writes both keys, raises the event on this window and reads back', () => {
    const seen: PreflightDetail[] = [];
    const listener = (event: Event) => seen.push((event as CustomEvent<PreflightDetail>).detail);
    window.addEventListener(PREFLIGHT_EVENT, listener);
    const settings = { format: 'jpeg' as const, background };
    publishScreenshotPreflight('s1', 'settings');
    publishScreenshotPreflight('s1', 'selecting', settings);
    window.removeEventListener(PREFLIGHT_EVENT, listener);
    expect(seen).toEqual([
      { sessionId: 's1', state: 'settings' },
      { sessionId: 's1', state: 'selecting', settings },
    ]);
    expect(readPreflight('s1')).toEqual({ state: 'selecting', settings });
    expect(readPreflight('s2')).toEqual({ state: null, settings: null });
  });

  it('removes the keys of every other session and keeps this one and unrelated keys', () => {
    for (const key of [
      'velmora:screenshot-preflight:old',
      'velmora:screenshot-settings:old',
      'velmora:recording-preflight:older',
      'velmora:recording-settings:older',
      'velmora:screenshot-preflight:now',
      'velmora.selection.recent-sizes.v1',
    ]) {
      localStorage.setItem(key, 'x');
    }
    removeOtherSessionKeys('now');
    expect(Object.keys(localStorage).sort()).toEqual(['velmora.selection.recent-sizes.v1', 'velmora:screenshot-preflight:now']);
  });
});
