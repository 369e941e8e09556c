import { screen } from '@testing-library/react';
import { installShellMock } from '../../tests/support/shellMock.mjs';
import { boot } from './boot';

const root = document.documentElement;

beforeEach(() => {
  installShellMock(window).answer('get_app_settings', { theme: 'dark', language: 'en' });
  window.history.replaceState(null, '', '/index.html');
});

afterEach(() => {
  delete window.__VELMORA_WINDOW_BOOTSTRAP__;
  document.body.innerHTML = '';
});

describe('boot', () => {
  it('applies the appearance first, then fails without a root element', () => {
    window.__VELMORA_WINDOW_BOOTSTRAP__ = {
      schemaVersion: 1,
      token: '0f8fad5b-d9cb-469f-a165-70867728950e',
      theme: 'light',
      language: 'fr',
    };
    expect(() => boot()).toThrow('velmora root element is missing');
    expect([root.getAttribute('data-theme'), root.getAttribute('lang')]).toEqual(['light', 'fr']);
  });

  it('boots without a bootstrap as "system" and renders the route', async () => {
    document.body.innerHTML = '<div id="root"></div>';
    boot();
    expect(root.getAttribute('data-theme')).toBe('system');
    expect(root.getAttribute('lang')).toBe('en');
    expect((await screen.findByRole('main', {}, { timeout: 10_000 })).className).toBe('coordinator');
  });
});
