// Idle in the tray: once no window is open (the pre-warmed overlay retired
// too), WebKit's web and network processes are gone, and the capture shortcut
// and a window opened after that start them again and work. The round runs
// many times in one application: letting WebKit go and starting it again must
// hold every time, not once (VELMORA_E2E_IDLE_ROUNDS rounds, 3 unless set).

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';

import { presentedOverlays, run, screenPixels, waitFor, xdotool } from './desktopTools.mjs';
import { launch, namedWindows, sleep, velmoraBinary, windowInfo, windowsNamed, withDesktop } from './harness.mjs';

const ROUNDS = Number(process.env.VELMORA_E2E_IDLE_ROUNDS ?? '3');
// /proc keeps 15 characters of a name: WebKitNetworkPr, WebKitWebProces.
const WEBKIT = /^WebKit(Web|Network)Pr/;

// The names of every process below `root`, from /proc.
function descendants(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const name = stat.slice(stat.indexOf('(') + 1, close);
      const parent = Number(stat.slice(close + 2).split(' ')[1]);
      parents.set(Number(entry), { parent, name });
    } catch {
      // gone while listed
    }
  }
  const names = [];
  const queue = [root];
  while (queue.length > 0) {
    const pid = queue.shift();
    for (const [child, { parent, name }] of parents) {
      if (parent !== pid) continue;
      names.push(name);
      queue.push(child);
    }
  }
  return names;
}

const webkitChildren = (pid) => descendants(pid).filter((name) => WEBKIT.test(name));

// How many different colours a grid of points inside the rectangle shows: a
// page that drew is more than a plain background.
async function coloursIn(env, { x, y, width, height }) {
  const screen = await screenPixels(env);
  const seen = new Set();
  for (let row = 1; row < 20; row += 1) {
    for (let column = 1; column < 20; column += 1) {
      seen.add(screen.at(x + Math.floor((width * column) / 20), y + Math.floor((height * row) / 20)).join());
    }
  }
  return seen.size;
}

// One round: the pre-warmed overlay (made 2 s after the start and after each
// capture) retires, WebKit is let go, then the capture shortcut and a window
// opened from a second start work with new WebKit processes. After a start the
// round first sees the pre-warmed overlay, which comes before anything else;
// after a capture it may come and go while the coordinator is open.
async function idleRound(env, app, what, { afterStart = false } = {}) {
  const ours = async () => (await namedWindows(env)).filter((window) => window.name === 'Velmora');
  if (afterStart) {
    await waitFor(async () => (await ours()).some((window) => window.width === 1 && window.height === 1), `the pre-warmed overlay (${what})`);
  }
  await waitFor(
    async () => {
      assert.equal(app.exitCode, null, `velmora ended (${what})`);
      return (await ours()).length === 0 && webkitChildren(app.pid).length === 0;
    },
    `no WebKit process is left (${what})`,
    600,
  );
  // The state holds, longer than the pause before a pre-warmed overlay: nothing
  // starts WebKit again behind the user's back.
  for (let look = 0; look < 6; look += 1) {
    await sleep(500);
    assert.deepEqual([(await ours()).length, webkitChildren(app.pid)], [0, []], what);
  }

  // The capture shortcut shows the frozen overlay, its page draws over the
  // frozen screen (the hint, the dimming), and Escape ends it.
  await xdotool(env, 'mousemove', '960', '540');
  const before = await coloursIn(env, { x: 0, y: 0, width: 1920, height: 1080 });
  await xdotool(env, 'key', 'ctrl+shift+a');
  const [overlay] = await waitFor(async () => {
    const shown = await presentedOverlays(env, 1920, 1080);
    return shown.length === 1 ? shown : null;
  }, `the overlay (${what})`, 600);
  assert.deepEqual([overlay.x, overlay.y], [0, 0], what);
  await waitFor(async () => (await coloursIn(env, overlay)) > before, `the overlay draws its page (${what})`);
  await xdotool(env, 'key', 'Escape');
  await waitFor(async () => (await presentedOverlays(env, 1920, 1080)).length === 0, `the overlay closes (${what})`);

  // A second start asks for the coordinator: it shows its page and closes
  // from the keyboard.
  assert.equal(await launch(velmoraBinary, env, ['--show-coordinator']), 0);
  const [coordinator] = await waitFor(async () => {
    const ids = await windowsNamed(env, 'Velmora');
    return ids.length === 1 ? ids : null;
  }, `the coordinator (${what})`);
  const shown = await waitFor(async () => {
    const info = await windowInfo(env, coordinator);
    return info.mapState === 'IsViewable' && (await coloursIn(env, info)) > 3 ? info : null;
  }, `the coordinator draws its page (${what})`);
  assert.ok(shown.width > 100 && shown.height > 100, what);
  await xdotool(env, 'windowactivate', '--sync', String(Number(coordinator)));
  await xdotool(env, 'key', 'alt+F4');
  await waitFor(async () => (await windowsNamed(env, 'Velmora')).length === 0, `the coordinator closes (${what})`);
}

test('no web or network process is left once no window is open, and the shortcut and a new window then work', async () => {
  await withDesktop(
    async (desktop) => {
      const { env } = desktop;
      // The first start shows the coordinator and writes the settings; the
      // application under test is a later start, in the tray alone.
      const first = desktop.start();
      await waitFor(async () => (await windowsNamed(env, 'Velmora')).length > 0, 'the first start shows the coordinator');
      await desktop.stop(first);

      const app = desktop.start(['--warm-overlay-seconds=2']);
      try {
        for (let round = 1; round <= ROUNDS; round += 1) await idleRound(env, app, `round ${round}`, { afterStart: round === 1 });
      } catch (error) {
        const { out } = await run('xwininfo', ['-root', '-tree'], env);
        const state = app.exitCode === null && app.signalCode === null ? 'runs' : `ended ${app.exitCode ?? app.signalCode}`;
        const windows = out.split('\n').filter((line) => /"Velmora"/.test(line));
        error.message += `\nvelmora ${state}; below it: ${descendants(app.pid).join(' ')}\n${windows.join('\n')}\n${app.stderrText.slice(-4000)}`;
        throw error;
      }
      assert.equal(app.exitCode, null, app.stderrText.slice(-3000));
    },
    { screen: '1920x1080' },
  );
});
