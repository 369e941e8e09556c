import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { startHarness } from './harness.mjs';

const tokens = JSON.parse(await readFile(new URL('../unit/design-tokens.json', import.meta.url), 'utf8'));
const TOKEN = '0f8fad5b-d9cb-469f-a165-70867728950e';

// What each token should compute to on the root in one theme, references resolved.
function expectedTokens(theme) {
  const own = Object.fromEntries(tokens.themed.map((t) => [t.name, t[theme]]));
  const resolve = (value) => value.replace(/var\((--vl-[a-z0-9-]+)\)/g, (_, name) => resolve(own[name]));
  const themed = Object.fromEntries(Object.entries(own).map(([name, value]) => [name, resolve(value)]));
  return { ...themed, ...Object.fromEntries(tokens.fixed.map((t) => [t.name, t.value])) };
}

function computedTokens(page) {
  const names = Object.keys(expectedTokens('dark'));
  return page.evaluate((names) => {
    const style = getComputedStyle(document.documentElement);
    return Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name).trim()]));
  }, names);
}

const bootstrapFor = (theme, language = 'en') => ({ schemaVersion: 1, token: TOKEN, theme, language });

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.close();
});

describe('design tokens on the root element', () => {
  for (const theme of ['light', 'dark']) {
    test(`data-theme "${theme}" resolves every token to its ${theme} value`, async () => {
      const page = await harness.openPage({
        bootstrap: bootstrapFor(theme),
        answers: { get_app_settings: { theme, language: 'en' } },
        colorScheme: theme === 'light' ? 'dark' : 'light',
        search: '?view=recording-border',
      });
      await page.waitForSelector('main.recording-border');
      assert.equal(await page.getAttribute('html', 'data-theme'), theme);
      assert.deepEqual(await computedTokens(page), expectedTokens(theme));
      await page.close();
    });
  }

  test('"system" follows the system appearance live, and no attribute means dark', async () => {
    const page = await harness.openPage({
      search: '?view=recording-border',
      colorScheme: 'light',
      answers: { get_app_settings: { theme: 'system', language: 'en' } },
    });
    await page.waitForSelector('main.recording-border');
    assert.equal(await page.getAttribute('html', 'data-theme'), 'system');
    assert.deepEqual(await computedTokens(page), expectedTokens('light'));
    await page.emulateMedia({ colorScheme: 'dark' });
    assert.deepEqual(await computedTokens(page), expectedTokens('dark'));
    await page.emulateMedia({ colorScheme: 'light' });
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'sepia'));
    assert.deepEqual(await computedTokens(page), expectedTokens('dark'));
    await page.evaluate(() => document.documentElement.removeAttribute('data-theme'));
    assert.deepEqual(await computedTokens(page), expectedTokens('dark'));
    await page.close();
  });
});

describe('boot and readiness', () => {
  test('an interactive window reports ready with its token and palette', async () => {
    const page = await harness.openPage({
      search: '?view=recording-border',
      bootstrap: bootstrapFor('dark', 'fr'),
      answers: { get_app_settings: { theme: 'light', language: 'ja' }, interactive_window_ready: null },
    });
    await page.waitForFunction(() => window.__VELMORA_SHELL_MOCK__.invocations('interactive_window_ready').length > 0);
    const sent = await page.evaluate(() => window.__VELMORA_SHELL_MOCK__.invocations('interactive_window_ready').map((c) => c.args));
    assert.deepEqual(sent, [{ token: TOKEN, dark: false }]);
    assert.equal(await page.getAttribute('html', 'lang'), 'ja');
    assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
    await page.close();
  });

  test('a window without a valid bootstrap never reports ready', async () => {
    const page = await harness.openPage({
      search: '?view=recording-border',
      bootstrap: { ...bootstrapFor('dark'), schemaVersion: 2 },
      answers: { get_app_settings: { theme: 'dark', language: 'en' } },
    });
    await page.waitForSelector('main.recording-border');
    const calls = await page.evaluate(() => window.__VELMORA_SHELL_MOCK__.calls.map((c) => c.name));
    assert.ok(!calls.includes('interactive_window_ready'), calls.join(','));
    await page.close();
  });

  test('a capture route without its display shows the route error in the page language', async () => {
    const page = await harness.openPage({
      search: '?view=capture',
      bootstrap: bootstrapFor('system', 'es'),
      answers: { get_app_settings: { theme: 'system', language: 'es' } },
    });
    const panel = page.locator('main.route-error[role=alert]');
    await panel.waitFor();
    await page.waitForFunction(() => document.querySelector('main.route-error')?.textContent !== 'The capture display is missing.');
    assert.equal(await panel.textContent(), 'Falta la pantalla de captura.');
    await page.close();
  });
});

describe('component classes', () => {
  async function styled(page, html, selector, pseudo) {
    return page.evaluate(
      ({ html, selector, pseudo }) => {
        const host = document.createElement('div');
        host.innerHTML = html;
        document.body.append(host);
        const style = getComputedStyle(host.querySelector(selector), pseudo ?? null);
        return { color: style.color, background: style.backgroundColor, opacity: style.opacity, transition: style.transitionDuration };
      },
      { html, selector, pseudo },
    );
  }

  test('the loading panel of a see-through window is invisible, any other shows its text', async () => {
    const page = await harness.openPage({ search: '?view=recording-border', answers: { get_app_settings: { theme: 'light', language: 'en' } } });
    await page.waitForSelector('main.recording-border');
    for (const view of ['capture', 'recording-border']) {
      const look = await styled(page, `<main class="route-loading" data-view="${view}">Loading…</main>`, 'main');
      assert.deepEqual([look.color, look.background], ['rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)'], view);
    }
    const history = await styled(page, '<main class="route-loading" data-view="history">Loading…</main>', 'main');
    assert.deepEqual([history.color, history.background], ['rgb(66, 84, 103)', 'rgb(245, 244, 240)']);
    await page.close();
  });

  test('a disabled primary button keeps its accent on hover and is dimmed', async () => {
    const page = await harness.openPage({ search: '?view=recording-border', answers: { get_app_settings: { theme: 'dark', language: 'en' } } });
    await page.waitForSelector('main.recording-border');
    await page.evaluate(() => {
      document.body.insertAdjacentHTML('afterbegin', '<button id="b" class="vl-btn vl-btn--primary" disabled>Go</button>');
    });
    await page.hover('#b', { force: true });
    const look = await page.evaluate(() => {
      const style = getComputedStyle(document.getElementById('b'));
      return [style.backgroundColor, style.opacity];
    });
    assert.deepEqual(look, ['rgb(104, 168, 255)', '0.45']);
    await page.close();
  });

  test('with reduced motion a switch knob moves without transition', async () => {
    const page = await harness.openPage({ search: '?view=recording-border', answers: { get_app_settings: { theme: 'dark', language: 'en' } } });
    await page.waitForSelector('main.recording-border');
    const html = '<button class="vl-switch" role="switch" aria-checked="true"></button>';
    assert.equal((await styled(page, html, '.vl-switch', '::after')).transition, '0.18s, 0.18s');
    await page.emulateMedia({ reducedMotion: 'reduce' });
    assert.equal((await styled(page, html, '.vl-switch', '::after')).transition, '0s');
    await page.close();
  });
});
