// The record mode of the overlay driven with the pointer, as a user does it on
// a 1920x1080 screen with openbox: a click on the bare desktop selects the
// display, a drag inside it makes a smaller region, the bar's buttons act
// instead of re-selecting the display, and after a drop-down of the settings
// panel the keys reach the overlay again.

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { sleep, withVelmora } from './harness.mjs';
import { centreOf, clickAt, drag, openOverlayPage, textOf, waitFor, xdotool } from './desktopTools.mjs';

const inPage = (session, script, args = []) => session.execute(script, args);
const rectOf = (session, css) =>
  inPage(session, `const el = document.querySelector(arguments[0]); if (!el) return null;
    const r = el.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom].map(Math.round);`, [css]);
const overlaps = (a, b) => a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];

test('record mode by pointer: a region inside the selected display, the bar, the settings drop-downs', async () => {
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await openOverlayPage(session, app, 'velmora://record/area');

      // A click on the bare desktop selects the whole display.
      await clickAt(env, [960, 900]);
      assert.equal(await session.until(() => textOf(session, '.capture-selection-size'), 'the display selected'), '1920 × 1080 px');
      // The screenshot's "Click to capture" hint is not shown in record mode,
      // and the size label stays off the bar.
      assert.equal(await inPage(session, 'return !!document.querySelector(".capture-overlay__bottom-hint");'), false);
      const bar = await session.until(() => rectOf(session, '.capture-recording-bar'), 'the recording bar');
      assert.ok(!overlaps(bar, await rectOf(session, '.capture-selection-size')), 'the size label is clear of the bar');

      // A drag inside the selected display makes a 1,000 x 600 region.
      await drag(env, [300, 200], [1300, 800]);
      await session.until(async () => (await textOf(session, '.capture-selection-size')) === '1000 × 600 px', 'the dragged region');

      // The gear opens the settings; the panel's drop-down opens and closes
      // with Escape, and the next Escape reaches the overlay and closes the panel.
      await clickAt(env, await centreOf(session, '.capture-recording-bar button[aria-label="Recording settings"]'));
      const panel = '.capture-recording-preflight';
      await session.until(() => inPage(session, `return !!document.querySelector('${panel}');`), 'the settings panel');
      await clickAt(env, await centreOf(session, `${panel} select`));
      await sleep(800);
      await xdotool(env, 'key', 'Escape');
      await sleep(500);
      await xdotool(env, 'key', 'Escape');
      await session.until(() => inPage(session, `return !document.querySelector('${panel}');`), 'Escape after the drop-down closes the panel');
      assert.equal(await textOf(session, '.capture-selection-size'), '1000 × 600 px', 'the region is kept');

      // Start recording, clicked, starts the countdown for that region.
      await clickAt(env, await centreOf(session, '.capture-recording-bar button.vl-btn--primary'));
      const title = await session.until(() => textOf(session, '.capture-recording-countdown__title'), 'the countdown');
      assert.match(title, /^Starting in \d$/);
      await xdotool(env, 'key', 'Escape');
      await waitFor(async () => !(await textOf(session, '.capture-recording-countdown__title').catch(() => null)), 'the countdown is cancelled');
    },
    { screen: '1920x1080', pulse: true },
  );
});
