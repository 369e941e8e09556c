// The coordinator window at its native size, with the shell mocked. Each test
// also leaves a screenshot in VELMORA_SCREENSHOT_DIR (a temporary folder by
// default) for a person to look over.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startHarness } from './harness.mjs';

const TOKEN = '0f8fad5b-d9cb-469f-a165-70867728950e';
const SHOTS = process.env.VELMORA_SCREENSHOT_DIR ?? path.join(tmpdir(), 'velmora-screenshots');

const settings = (theme, language = 'en') => ({ theme, language, shortcuts: { capture: 'Control+Shift+A' } });

const ready = (theme) => ({
  get_app_settings: settings(theme),
  desktop_capabilities: { platform: 'linux', session: 'x11', screenshot: true, recording: true, windowRecording: true },
  screen_capture_status: 'granted',
  accessibility_status: 'granted',
  shortcut_status: true,
  pending_workflow: null,
  take_coordinator_notice: null,
  list_recoverable_recordings: [],
  interactive_window_ready: null,
});

const attention = (theme) => ({
  ...ready(theme),
  screen_capture_status: 'denied',
  accessibility_status: 'notDetermined',
  shortcut_status: false,
  list_recoverable_recordings: [
    { sessionId: 'a', createdAtMs: Date.UTC(2026, 11, 14, 9, 30), activeDurationMs: 125000, recoverableSegmentCount: 3 },
  ],
});

let harness;
before(async () => {
  await mkdir(SHOTS, { recursive: true });
  harness = await startHarness();
});
after(async () => {
  await harness?.close();
});

async function open(answers, { theme = 'dark', language = 'en', width = 440, height = 520 } = {}) {
  const page = await harness.openPage({ bootstrap: { schemaVersion: 1, token: TOKEN, theme, language }, answers });
  await page.setViewportSize({ width, height });
  await page.waitForFunction(() => window.__VELMORA_SHELL_MOCK__.invocations('interactive_window_ready').length > 0);
  return page;
}

const shot = (page, name) => page.screenshot({ path: path.join(SHOTS, `coordinator-${name}.png`) });

/** Boxes of the main parts, and whether anything but the body scrolls. */
function layout(page) {
  return page.evaluate(() => {
    const box = (selector) => {
      const element = document.querySelector(selector);
      if (!element) return null;
      const { top, bottom, left, right } = element.getBoundingClientRect();
      return { top, bottom, left, right };
    };
    const body = document.querySelector('.coordinator__body');
    return {
      window: { width: innerWidth, height: innerHeight },
      pageScrolls: document.scrollingElement.scrollHeight > innerHeight,
      bodyOverflows: body.scrollHeight > body.clientHeight,
      header: box('.coordinator__header'),
      footer: box('.coordinator__footer'),
      rowText: box('.permission-row[data-phase="notDetermined"] .permission-row__text'),
      rowState: box('.permission-row[data-phase="notDetermined"] .permission-row__state'),
      more: box('.more-menu__trigger'),
      panel: box('.more-menu__panel'),
      dialog: box('.confirm-dialog'),
    };
  });
}

describe('coordinator window', () => {
  for (const theme of ['dark', 'light']) {
    test(`ready, ${theme}: fills the window as header, body and footer`, async () => {
      const page = await open(ready(theme), { theme });
      assert.equal(await page.textContent('h1'), 'Ready to capture');
      assert.equal(await page.textContent('.coordinator__status'), 'Ready');
      const sent = await page.evaluate(() => window.__VELMORA_SHELL_MOCK__.invocations('interactive_window_ready').map((c) => c.args));
      assert.deepEqual(sent, [{ token: TOKEN, dark: theme === 'dark' }]);
      const parts = await layout(page);
      assert.equal(parts.pageScrolls, false);
      assert.equal(parts.header.top, 0);
      assert.equal(parts.footer.bottom, parts.window.height);
      await shot(page, `ready-${theme}`);
      await page.close();
    });
  }

  test('needs attention: rows, notice and recovery scroll inside the body only', async () => {
    const page = await open(attention('dark'));
    await page.waitForSelector('.recovery__item');
    assert.equal(await page.textContent('h1'), 'Allow screen capture');
    assert.equal(await page.textContent('.coordinator__status'), 'Needs attention');
    const parts = await layout(page);
    assert.equal(parts.pageScrolls, false);
    assert.equal(parts.footer.bottom, parts.window.height);
    // Below 520 px the state area moves under the row text.
    assert.ok(parts.rowState.top >= parts.rowText.bottom - 1, JSON.stringify(parts));
    await shot(page, 'attention-dark');
    await page.locator('.coordinator__body').evaluate((body) => body.scrollTo(0, body.scrollHeight));
    await shot(page, 'attention-dark-scrolled');
    await page.close();
  });

  test('the more panel opens above its trigger, aligned right', async () => {
    const page = await open(ready('light'), { theme: 'light' });
    await page.click('.more-menu__trigger');
    const { more, panel } = await layout(page);
    assert.equal(Math.round(panel.right), Math.round(more.right));
    assert.equal(Math.round(more.top - panel.bottom), 8);
    await shot(page, 'more-light');
    await page.close();
  });

  test('discarding a recovery asks in a centred dialog', async () => {
    const page = await open(attention('dark'));
    await page.click('button[aria-label="Discard recovery"]');
    await page.waitForSelector('.confirm-dialog');
    const { dialog, window } = await layout(page);
    assert.ok(dialog.right - dialog.left <= 420);
    assert.ok(Math.abs(dialog.left - (window.width - dialog.right)) <= 1);
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Cancel');
    await shot(page, 'discard-dialog');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.confirm-dialog', { state: 'detached' });
    await page.close();
  });

  test('a wider window keeps the row state beside its text', async () => {
    const page = await open(attention('light'), { theme: 'light', width: 640, height: 560 });
    await page.waitForSelector('.recovery__item');
    const { rowState, rowText } = await layout(page);
    assert.ok(rowState.left >= rowText.right - 1);
    await shot(page, 'attention-light-wide');
    await page.close();
  });

  test('switching the language in the settings re-renders heading and badge', async () => {
    const page = await open(ready('dark'));
    await page.evaluate((next) => {
      const shell = window.__VELMORA_SHELL_MOCK__;
      shell.answer('get_app_settings', next);
      shell.emit('settings-updated');
    }, settings('dark', 'fr'));
    await page.waitForFunction(() => document.querySelector('h1')?.textContent === 'Prêt à capturer');
    assert.equal(await page.textContent('.coordinator__status'), 'Prêt');
    await shot(page, 'ready-fr');
    await page.close();
  });
});
