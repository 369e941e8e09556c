// The coordinator as a person in a Wayland session meets it: velmora started
// in a headless sway session, as that session's user, opens its home window
// there. Screenshots and recordings both work there (the desktop's Screenshot
// portal freezes the screen, its ScreenCast portal streams it): the window
// offers both, without a word of a limit. The recording road itself is
// waylandRecording.test.mjs.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { isDeepStrictEqual } from 'node:util';

import { waitFor } from './desktopTools.mjs';
import { sleep } from './harness.mjs';
import { withWaylandVelmora } from './waylandSession.mjs';
import { coloursIn, screenshot, swayWindows } from './waylandTools.mjs';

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
  title: 'Ready to capture',
  badge: 'Ready',
  description: 'Use the tray icon or a button below, then point to select, click to capture, or drag any area.',
  // Sway's portal keeps no grant: its own dialog is the request.
  screenRow: ['Not requested', 'The desktop asks you the first time Velmora captures or records the screen.'],
  buttons: [
    ['Re-check', false],
    ['Capture now', false],
    ['Record screen', false],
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

test('in a Wayland session the coordinator offers screenshots and recordings', async (t) => {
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
  }, (reason) => t.skip(reason));
});
