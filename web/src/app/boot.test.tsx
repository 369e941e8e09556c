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

  // A first render that suspends shows the loading panel, and React then holds
  // the view back for its fallback throttle before the window can be shown.
  it.each([
    ['/index.html', 'coordinator'],
    ['/index.html?view=settings', 'settings'],
  ])('renders %s with its view at once, never the loading panel', async (url, view) => {
    window.history.replaceState(null, '', url);
    document.body.innerHTML = '<div id="root"></div>';
    const seen: string[] = [];
    const observer = new MutationObserver(() => {
      for (const main of document.querySelectorAll('main')) seen.push(main.className);
    });
    observer.observe(document.body, { childList: true, subtree: true });
    boot();
    await screen.findByRole('main', {}, { timeout: 10_000 });
    observer.disconnect();
    expect(seen.length).toBeGreaterThan(0);
    expect(seen.filter((name) => name.includes('route-loading'))).toEqual([]);
    expect(document.querySelector('main')?.className).toContain(view);
  });

  it('boots without a bootstrap as "system" and renders the route', async () => {
    document.body.innerHTML = '<div id="root"></div>';
    boot();
    expect(root.getAttribute('data-theme')).toBe('system');
    expect(root.getAttribute('lang')).toBe('en');
    expect((await screen.findByRole('main', {}, { timeout: 10_000 })).className).toBe('coordinator');
  });
});
