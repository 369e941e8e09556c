// The coordinator as a person in a Wayland session meets it: velmora started
// in a headless sway session, as that session's user, opens its home window
// there. Screenshots work there (the desktop's Screenshot portal freezes the
// screen), recordings do not yet: the window offers the capture, keeps Record
// disabled with why and what to do instead, and never says "Granted" for the
// screen. A recording asked for anyway (a link, as a desktop shortcut bound to
// one runs it) brings that same window back instead of a generic failure or
// an overlay.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { isDeepStrictEqual } from 'node:util';

import { waitFor } from './desktopTools.mjs';
import { sleep } from './harness.mjs';
import { withWaylandVelmora } from './waylandSession.mjs';
import { coloursIn, invokeFromPage, screenshot, swayWindows } from './waylandTools.mjs';

const REASON =
  'Screenshots work in this Wayland session: use the tray icon, a desktop shortcut or Capture now. Velmora cannot ' +
  'record the screen here yet; to record, log out and choose an X11 (Xorg) session on the login screen.';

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
  title: 'Ready for screenshots',
  badge: 'Screenshots only',
  description: REASON,
  screenRow: ['Not available', 'A Wayland session does not let Velmora record the screen yet.'],
  buttons: [
    ['Re-check', false],
    ['Capture now', false],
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

test('in a Wayland session the coordinator offers screenshots, tells why it cannot record, and a recording link only brings it back', async (t) => {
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

    // Closed, then a recording link: the coordinator comes back with the same
    // reason, no error line of its own and no overlay.
    // As its own page closes it: the driver's session outlives the window.
    await invokeFromPage(session, 'plugin:window|close');
    await waitFor(async () => ((await swayWindows(env)).some((w) => w.name === 'Velmora') ? null : true), 'the coordinator closes');
    assert.equal(await app.launch(['velmora://record/area']), 0);
    // The link reached the capture start, which refused it for the session.
    await waitFor(() => /capture-start-refused workflow=recording reason=session/.test(app.log()), 'the capture start refuses');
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
