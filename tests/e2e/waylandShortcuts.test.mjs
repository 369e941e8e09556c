// The settings' shortcut page and the global shortcuts in a Wayland session:
// where the desktop portal has no GlobalShortcuts (the bed's 1.16) the page
// lists, for each action, the command to bind in the desktop's keyboard
// settings; where it has (a stand-in portal owning the bus name), the actions
// are bound there, the page shows the keys the desktop gave, and a shortcut
// the desktop activates runs its action.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { createInterface } from 'node:readline';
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

// Opens Settings → Shortcuts and leaves the driver on its page; answers the settings window.
async function openShortcutPage(session, env) {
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
  return settings;
}

test('in a Wayland session the shortcut page lists the commands to bind instead of recording chords', async (t) => {
  await withWaylandVelmora(async (session, app) => {
    const shots = join(app.appEnv.HOME, '..', 'shots');
    mkdirSync(shots, { recursive: true });
    const env = { ...app.env, SHOTS: shots };
    const settings = await openShortcutPage(session, env);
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

// The stand-in portal as the session's user, on the session's bus; its lines as they come.
function startPortal({ appEnv, asUser }) {
  const [command, args] = asUser(['/usr/bin/python3', join(new URL('.', import.meta.url).pathname, 'fixtures/global_shortcuts_portal.py')]);
  const child = spawn(command, args, { env: appEnv, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  createInterface({ input: child.stdout }).on('line', (line) => lines.push(JSON.parse(line)));
  const portal = {
    lines,
    line: (test, what) => waitFor(async () => lines.find(test) ?? null, what),
    press: (id) => child.stdin.write(`press ${id}\n`),
    stop: () => {
      child.stdin.end();
      child.kill();
    },
  };
  return portal;
}

test('with a desktop portal that keeps global shortcuts, velmora binds its actions there and a shortcut runs its action', async (t) => {
  let portal = null;
  const before = async (tools) => {
    portal = startPortal(tools);
    await portal.line((l) => l.ready, 'the stand-in portal owns its name');
    return () => portal.stop();
  };
  await withWaylandVelmora(
    async (session, app) => {
      const shots = join(app.appEnv.HOME, '..', 'shots');
      mkdirSync(shots, { recursive: true });
      const env = { ...app.env, SHOTS: shots };
      const bound = await portal.line((l) => l.call === 'BindShortcuts', 'the actions bound');
      assert.deepEqual(bound, {
        call: 'BindShortcuts',
        session: true,
        parent: '',
        shortcuts: [
          ['capture', { description: 'Capture screenshot', preferred_trigger: 'CTRL+SHIFT+a' }],
          ['captureText', { description: 'Capture text' }],
          ['record', { description: 'Record screen', preferred_trigger: 'CTRL+SHIFT+r' }],
          ['pauseResumeRecording', { description: 'Pause or resume recording', preferred_trigger: 'CTRL+SHIFT+p' }],
          ['stopRecording', { description: 'Stop recording', preferred_trigger: 'CTRL+SHIFT+s' }],
          ['copyLastCapture', { description: 'Copy last capture', preferred_trigger: 'CTRL+SHIFT+c' }],
          ['openHistory', { description: 'Quick history', preferred_trigger: 'CTRL+SHIFT+h' }],
          ['repeatLastRegion', { description: 'Repeat last region', preferred_trigger: 'CTRL+SHIFT+g' }],
        ],
      });
      await portal.line((l) => l.call === 'ListShortcuts' && l.session, 'the assigned shortcuts listed');

      const settings = await openShortcutPage(session, env);
      const page = await session.until(async () => {
        const read = await readShortcutPage(session);
        return read?.rows[0]?.[1]?.startsWith('Desktop shortcut') ? read : null;
      }, 'the keys the desktop gave');
      assert.deepEqual(page, {
        description:
          'Your desktop keeps Velmora’s global shortcuts. Each action shows the keys the desktop gave it; a shortcut ' +
          'recorded here was only suggested to it.',
        reason: 'Your desktop decides these shortcuts: change them in its keyboard settings.',
        rows: [
          ['Capture screenshot', 'Desktop shortcut: CTRL+SHIFT+a', true],
          ['Record screen', 'Desktop shortcut: CTRL+SHIFT+r', true],
          ['Pause or resume recording', 'Desktop shortcut: CTRL+SHIFT+p', true],
          ['Stop recording', 'Desktop shortcut: CTRL+SHIFT+s', true],
          ['Copy last capture', 'Desktop shortcut: CTRL+SHIFT+c', true],
          ['Quick history', 'Desktop shortcut: CTRL+SHIFT+h', true],
          ['Repeat last region', 'Desktop shortcut: CTRL+SHIFT+g', true],
          ['Capture text', 'No desktop shortcut', true],
        ],
      });

      await sleep(500);
      const pixels = await screenshot(env, 'wayland-shortcut-portal');
      assert.ok(coloursIn(pixels, settings.rect) > 8, 'the settings window shows its page');

      // The desktop activates Quick history: its window opens, as from an X11 grab.
      assert.equal((await swayWindows(env)).filter((w) => w.name === 'Velmora History').length, 0);
      portal.press('openHistory');
      await portal.line((l) => l.pressed === 'openHistory', 'the press sent');
      await waitFor(async () => {
        const windows = (await swayWindows(env)).filter((w) => w.name === 'Velmora History');
        return windows.length === 1 ? windows : null;
      }, 'the quick history window');
    },
    (reason) => t.skip(reason),
    'sway',
    { before },
  );
});
