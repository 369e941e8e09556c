// The settings window in the real application: opened from the coordinator,
// a live appearance preview, a recorded shortcut saved to settings.json, and
// the unsaved-changes question on the window's own close.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { clickButton } from './desktopTools.mjs';
import { withVelmora } from './harness.mjs';

const settingsFile = (home) => join(home, '.config/com.velmora.desktop/settings.json');
const digest = (path) => createHash('sha256').update(readFileSync(path)).digest('hex');

function xdotool(env, ...args) {
  const result = spawnSync('xdotool', args, { env, encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
  return result.stdout.trim();
}

// The page with `view=settings` among the driver's windows, made current. The
// coordinator closes meanwhile, so a handle listed a moment ago may be gone.
async function switchToSettings(session) {
  return session.until(async () => {
    for (const handle of await session.call('GET', '/window/handles')) {
      const switched = await session.call('POST', '/window', { handle }).then(() => true, () => false);
      if (!switched) continue;
      const url = await session.url().catch(() => '');
      if (url.includes('view=settings')) return handle;
    }
    return null;
  }, 'the settings window');
}

const selectByLabel = (label, value) => `
  const select = [...document.querySelectorAll('select')].find((s) => s.labels[0]?.textContent === ${JSON.stringify(label)});
  select.value = ${JSON.stringify(value)};
  select.dispatchEvent(new Event('change', { bubbles: true }));
  return true;`;

// A script that changes the page can race the driver's reading of its answer: try again a few times.
async function choose(session, label, value) {
  for (let attempt = 0; ; attempt += 1) {
    try {
      return await session.execute(selectByLabel(label, value));
    } catch (error) {
      if (attempt >= 4) throw error;
      await new Promise((done) => setTimeout(done, 200));
    }
  }
}

// Presses `keys` until `probe` holds, again every two seconds: on a busy machine
// the window can take the keyboard only after the first press has gone by.
async function pressUntil(session, env, keys, probe, what) {
  for (let i = 0; ; i += 1) {
    if (i % 20 === 0) xdotool(env, 'key', keys);
    if (await probe()) return;
    if (i >= 300) throw new Error(`never happened: ${what}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

const textShown = (session, text) =>
  session.until(() => session.execute(`return document.body.innerText.includes(${JSON.stringify(text)});`), `"${text}" shows`);

test('settings: open from the coordinator, preview, record a shortcut, save, and ask before closing', async () => {
  await withVelmora(async (session, app) => {
    await session.until(() => session.execute('return !!document.querySelector(".more-menu__trigger");'), 'the coordinator');
    await session.click(await session.find('.more-menu__trigger'));
    // The coordinator goes away once settings open, perhaps with the answer to the click.
    await clickButton(session, '.more-menu', 'Open settings');

    await switchToSettings(session);
    await session.until(() => session.execute('return !!document.querySelector("[role=tablist]");'), 'the settings view');
    await session.until(() => session.execute('return innerWidth === 760 && innerHeight === 700;'), 'the window at 760 × 700');
    // The coordinator is gone once the settings window is open.
    await session.until(async () => (await session.call('GET', '/window/handles')).length === 1, 'only the settings window');

    await session.click(await session.find('#settings-tab-behavior'));
    await choose(session, 'Color mode', 'light');
    assert.equal(await session.execute('return document.documentElement.dataset.theme;'), 'light');

    await session.click(await session.find('#settings-tab-shortcuts'));
    await session.click(await session.find('#shortcut-capture'));
    await pressUntil(
      session,
      app.env,
      'ctrl+shift+k',
      () => session.execute('return document.querySelector("#shortcut-capture").value === "Control+Shift+K";'),
      'the recorded chord',
    );
    // The logo key arrives as the meta flag and is stored as Command.
    await session.click(await session.find('#shortcut-captureText'));
    await pressUntil(
      session,
      app.env,
      'super+shift+y',
      () => session.execute('return document.querySelector("#shortcut-captureText").value === "Super+Shift+Y";'),
      'the Super chord',
    );

    await session.click(await session.find('.settings-header__actions .vl-btn--primary'));
    await textShown(session, 'Settings saved.');
    const saved = readFileSync(settingsFile(app.env.HOME), 'utf8');
    assert.match(saved, /"capture":"Control\+Shift\+K"/);
    assert.match(saved, /"captureText":"Command\+Shift\+Y"/);
    assert.match(saved, /"theme":"light"/);
    const before = digest(settingsFile(app.env.HOME));

    await session.click(await session.find('#settings-tab-behavior'));
    await choose(session, 'Color mode', 'dark');
    // The window manager's close (openbox binds it to Alt+F4), as the title bar's button sends it.
    await pressUntil(
      session,
      app.env,
      'alt+F4',
      () => session.execute('return document.body.innerText.includes("Save changes before closing?");'),
      'the unsaved-changes question',
    );
    // The window goes at once, perhaps with the answer to the click.
    await clickButton(session, 'body', "Don't Save");
    await session.until(async () => (await session.call('GET', '/window/handles').catch(() => [])).length === 0, 'the window is gone');
    assert.equal(digest(settingsFile(app.env.HOME)), before);
  });
});
