// The coordinator as a person in a Wayland session meets it: velmora started
// in a headless sway session, as that session's user, opens its home window
// there. It must say why the screen cannot be captured and what to do instead,
// never "Ready" or "Granted", and a capture asked for anyway (a link, as a
// desktop shortcut bound to one runs it) brings that same window back instead
// of a generic failure or an overlay.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { isDeepStrictEqual } from 'node:util';

import { imagePixels, run, waitFor } from './desktopTools.mjs';
import { sleep } from './harness.mjs';
import { withWaylandVelmora } from './waylandSession.mjs';

const REASON =
  'Velmora cannot capture the screen in a Wayland session yet. To take screenshots and recordings, log out and ' +
  'choose an X11 (Xorg) session on the login screen.';

const readCoordinator = (session) =>
  session.execute(`
    const title = document.querySelector('.coordinator__title')?.textContent ?? null;
    if (!title || document.querySelector('.coordinator__status')?.textContent === 'Checking…') return null;
    const row = document.querySelector('.permission-row[aria-label="Screen & system audio"]');
    return {
      title,
      badge: document.querySelector('.coordinator__status')?.textContent ?? null,
      description: document.querySelector('.coordinator__description')?.textContent ?? null,
      screenRow: row ? [row.querySelector('.permission-row__state')?.textContent, row.querySelector('.permission-row__message')?.textContent] : null,
      buttons: [...document.querySelectorAll('.coordinator__actions > button')]
        .map((b) => [b.textContent.trim(), b.disabled]),
      alerts: [...document.querySelectorAll('[role="alert"]')].map((a) => a.textContent),
    };`);

const EXPECTED = {
  title: 'Screen capture is not available',
  badge: 'Unavailable',
  description: REASON,
  screenRow: ['Not available', 'A Wayland session does not let Velmora see the screen yet.'],
  buttons: [
    ['Re-check', false],
    ['Capture now', true],
    ['Record screen', true],
  ],
  alerts: [],
};

// The page as it settles: Re-check stays disabled until the screen permission
// has been read, which a loaded machine can finish after the title shows. The
// last reading is compared, so a page that never settles shows its difference.
async function settledCoordinator(session, what) {
  let last = null;
  await session
    .until(async () => {
      last = await readCoordinator(session);
      return isDeepStrictEqual(last, EXPECTED) ? last : null;
    }, what)
    .catch(() => {});
  return last;
}

// The session's top-level windows as sway lays them out: [name, rect].
async function swayWindows(env) {
  const { out } = await run('swaymsg', ['-r', '-t', 'get_tree'], env);
  const windows = [];
  const walk = (node) => {
    if ((node.type === 'con' || node.type === 'floating_con') && node.pid) windows.push({ name: node.name, rect: node.rect, appId: node.app_id, shell: node.shell });
    for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) walk(child);
  };
  walk(JSON.parse(out));
  return windows;
}

// The output as the compositor shows it.
async function screenshot(env, name) {
  const file = join(env.SHOTS, `${name}.png`);
  const shot = await run('grim', [file], env);
  assert.equal(shot.code, 0, shot.err);
  if (process.env.VELMORA_E2E_SHOT_DIR) {
    mkdirSync(process.env.VELMORA_E2E_SHOT_DIR, { recursive: true });
    copyFileSync(file, join(process.env.VELMORA_E2E_SHOT_DIR, `${name}.png`));
  }
  return imagePixels(readFileSync(file));
}

// How many colours a window's area shows: a drawn page has its text, buttons
// and badges; an empty or black surface has one.
function coloursIn(pixels, rect) {
  const seen = new Set();
  for (let y = rect.y; y < rect.y + rect.height; y += 3)
    for (let x = rect.x; x < rect.x + rect.width; x += 3) seen.add(pixels.at(x, y).join(','));
  return seen.size;
}

// Runs a bridge command from the driver's current page; a page that goes with
// its window before answering is no failure.
const invokeFromPage = (session, command) =>
  session
    .call('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        window.__VELMORA_IPC__.invoke(${JSON.stringify(command)}, {}).then(() => done(true), () => done(false));`,
      args: [],
    })
    .catch(() => {});

test('in a Wayland session the coordinator tells why it cannot capture, and a capture link only brings it back', async (t) => {
  await withWaylandVelmora(async (session, app) => {
    const shots = join(app.appEnv.HOME, '..', 'shots');
    mkdirSync(shots, { recursive: true });
    const env = { ...app.env, SHOTS: shots };

    const first = await settledCoordinator(session, 'the coordinator has read the session');
    assert.deepEqual(first, EXPECTED);

    // A native Wayland window of the session, drawn with that page.
    const [coordinator] = await waitFor(async () => {
      const windows = (await swayWindows(env)).filter((w) => w.name === 'Velmora');
      return windows.length === 1 ? windows : null;
    }, 'the coordinator window in the session');
    assert.equal(coordinator.shell, 'xdg_shell');
    await sleep(500);
    const pixels = await screenshot(env, 'wayland-coordinator');
    assert.ok(coloursIn(pixels, coordinator.rect) > 8, 'the coordinator window shows its page');

    // Closed, then a capture link: the coordinator comes back with the same
    // reason, no error line of its own and no overlay.
    // As its own page closes it: the driver's session outlives the window.
    await invokeFromPage(session, 'plugin:window|close');
    await waitFor(async () => ((await swayWindows(env)).some((w) => w.name === 'Velmora') ? null : true), 'the coordinator closes');
    assert.equal(await app.launch(['velmora://capture/area']), 0);
    // The link reached the capture start, which refused it for the session.
    await waitFor(() => /capture-start-refused .*reason=session/.test(app.log()), 'the capture start refuses');
    await waitFor(async () => ((await swayWindows(env)).some((w) => w.name === 'Velmora') ? true : null), 'the coordinator comes back');
    const handles = await session.until(async () => {
      const now = await session.call('GET', '/window/handles').catch(() => []);
      return now.length > 0 ? now : null;
    }, 'the driver sees the coordinator again');
    await session.call('POST', '/window', { handle: handles[0] });
    const again = await settledCoordinator(session, 'the coordinator has read the session again');
    assert.deepEqual(again, EXPECTED);
    await sleep(1000);
    const windows = await swayWindows(env);
    assert.deepEqual(windows.map((w) => w.name), ['Velmora'], 'no capture overlay opened');
    assert.deepEqual((await readCoordinator(session)).alerts, []);
    await screenshot(env, 'wayland-coordinator-after-link');
  }, (reason) => t.skip(reason));
});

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
    await settledCoordinator(session, 'the coordinator has read the session');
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
