// The settings' shortcut page in a Wayland session, where global shortcuts
// cannot be registered: instead of recording chords it lists, for each action,
// the command to bind in the desktop's keyboard settings.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { run, waitFor } from './desktopTools.mjs';
import { sleep } from './harness.mjs';
import { withWaylandVelmora } from './waylandSession.mjs';
import { coloursIn, invokeFromPage, screenshot, swayWindows } from './waylandTools.mjs';

// The shortcut page where global shortcuts cannot be registered: every action
// with the command to bind in the desktop's keyboard settings (or that it has
// none), the recorders off with their reason, all inside the output.
const SHORTCUT_ROWS = [
  ['Capture screenshot', 'xdg-open velmora://capture/area'],
  ['Record screen', 'xdg-open velmora://record/area'],
  ['Pause or resume recording', 'This action has no command to bind yet.'],
  ['Stop recording', 'This action has no command to bind yet.'],
  ['Copy last capture', 'xdg-open velmora://history/latest/copy'],
  ['Quick history', 'This action has no command to bind yet.'],
  ['Repeat last region', 'xdg-open velmora://capture/repeat'],
  ['Capture text', 'This action has no command to bind yet.'],
];

const readShortcutPage = (session) =>
  session.execute(`
    const rows = [...document.querySelectorAll('.settings-shortcut')];
    if (rows.length === 0 || !rows[0].querySelector('.settings-shortcut__command')) return null;
    const reason = document.getElementById(rows[0].querySelector('input').getAttribute('aria-describedby') ?? '');
    return {
      description: document.querySelector('.settings-card__description')?.textContent ?? null,
      reason: reason?.textContent ?? null,
      rows: rows.map((row) => [
        row.querySelector('label').textContent,
        row.querySelector('.settings-shortcut__command').textContent,
        row.querySelector('input').disabled,
      ]),
    };`);

test('in a Wayland session the shortcut page lists the commands to bind instead of recording chords', async (t) => {
  await withWaylandVelmora(async (session, app) => {
    const shots = join(app.appEnv.HOME, '..', 'shots');
    mkdirSync(shots, { recursive: true });
    const env = { ...app.env, SHOTS: shots };
    await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
    await invokeFromPage(session, 'show_settings');
    const [settings] = await waitFor(async () => {
      const windows = (await swayWindows(env)).filter((w) => w.name === 'Velmora Settings');
      return windows.length === 1 ? windows : null;
    }, 'the settings window in the session');
    assert.equal(settings.shell, 'xdg_shell');
    await session.until(async () => {
      for (const handle of await session.call('GET', '/window/handles')) {
        await session.call('POST', '/window', { handle });
        const label = await session.execute('return window.__VELMORA_IPC__?.label ?? null;').catch(() => null);
        if (label === 'settings') return true;
      }
      return null;
    }, 'the driver reaches the settings page');
    await session.until(
      () => session.execute(`const tab = [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent === 'Shortcuts');
        if (!tab) return false; tab.click(); return true;`),
      'the Shortcuts tab',
    );
    const page = await session.until(() => readShortcutPage(session), 'the shortcut commands');
    assert.deepEqual(page, {
      description:
        'This Wayland session does not let Velmora register global shortcuts. To use one, add a custom shortcut in ' +
        'your desktop’s keyboard settings and give it the command shown under the action.',
      reason: 'Shortcuts recorded here work only in an X11 session; they are kept for when you use one.',
      rows: SHORTCUT_ROWS.map(([label, command]) => [label, command, true]),
    });
    // Every command line lies inside the window, and the window inside the output.
    const outside = await session.execute(`
      return [...document.querySelectorAll('.settings-shortcut__command')].filter((e) => {
        const r = e.getBoundingClientRect();
        return r.left < 0 || r.right > window.innerWidth;
      }).length;`);
    assert.equal(outside, 0);
    const { out } = await run('swaymsg', ['-r', '-t', 'get_outputs'], env);
    const [output] = JSON.parse(out);
    assert.ok(settings.rect.x >= 0 && settings.rect.y >= 0, JSON.stringify(settings.rect));
    assert.ok(settings.rect.x + settings.rect.width <= output.rect.width, JSON.stringify(settings.rect));
    assert.ok(settings.rect.y + settings.rect.height <= output.rect.height, JSON.stringify(settings.rect));
    await sleep(500);
    const pixels = await screenshot(env, 'wayland-shortcut-commands');
    assert.ok(coloursIn(pixels, settings.rect) > 8, 'the settings window shows its page');
  }, (reason) => t.skip(reason));
});
