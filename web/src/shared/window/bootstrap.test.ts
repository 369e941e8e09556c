import { applyAppearance, pageIsDark } from './appearance';
import { readWindowBootstrap } from './bootstrap';

const valid = {
  schemaVersion: 1,
  token: '0f8fad5b-d9cb-469f-a165-70867728950e',
  theme: 'light',
  language: 'ja',
};

afterEach(() => {
  delete window.__VELMORA_WINDOW_BOOTSTRAP__;
});

describe('readWindowBootstrap', () => {
  it('returns a valid bootstrap, read afresh each call', () => {
    expect(readWindowBootstrap()).toBeNull();
    window.__VELMORA_WINDOW_BOOTSTRAP__ = { ...valid, extra: true };
    expect(readWindowBootstrap()).toEqual(valid);
  });

  it.each<[string, unknown]>([
    ['a string', 'bootstrap'],
    ['null', null],
    ['schema version 2', { ...valid, schemaVersion: 2 }],
    ['schema version "1"', { ...valid, schemaVersion: '1' }],
    ['an upper-case token', { ...valid, token: valid.token.toUpperCase() }],
    ['a short token', { ...valid, token: valid.token.slice(1) }],
    ['a token with other letters', { ...valid, token: 'zzzzzzzz-d9cb-469f-a165-70867728950e' }],
    ['theme auto', { ...valid, theme: 'auto' }],
    ['language de', { ...valid, language: 'de' }],
    ['no language', { schemaVersion: 1, token: valid.token, theme: 'dark' }],
  ])('treats %s as no bootstrap', (_name, value) => {
    window.__VELMORA_WINDOW_BOOTSTRAP__ = value;
    expect(readWindowBootstrap()).toBeNull();
  });
});

describe('appearance', () => {
  function mediaPrefersDark(dark: boolean) {
    window.matchMedia = ((query: string) => ({ matches: dark && query === '(prefers-color-scheme: dark)' })) as never;
  }

  it.each<[{ theme: 'light' | 'dark' | 'system'; language: 'system' | 'fr' }, string, string]>([
    [{ theme: 'dark', language: 'fr' }, 'dark', 'fr'],
    [{ theme: 'system', language: 'system' }, 'system', 'en'],
  ])('writes %j onto the root', (appearance, theme, language) => {
    const root = document.createElement('html');
    expect(applyAppearance(appearance, root)).toBe(language);
    expect([root.getAttribute('data-theme'), root.getAttribute('lang')]).toEqual([theme, language]);
  });

  it.each<[string | null, boolean, boolean]>([
    ['dark', false, true],
    ['light', true, false],
    ['system', true, true],
    ['system', false, false],
    [null, true, false],
  ])('data-theme %s with the system preferring dark %s is dark: %s', (theme, systemDark, dark) => {
    mediaPrefersDark(systemDark);
    const root = document.createElement('html');
    if (theme) root.setAttribute('data-theme', theme);
    expect(pageIsDark(root)).toBe(dark);
  });
});
