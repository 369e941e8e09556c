// The record mode of the overlay driven with the pointer, as a user does it on
// a 1920x1080 screen with openbox: a click on the bare desktop selects the
// display, a drag inside it makes a smaller region, the bar's buttons act
// instead of re-selecting the display, and after a drop-down of the settings
// panel the keys reach the overlay again. Under a compositing manager the
// loupe that follows the pointer is drawn where the pointer is and nowhere else.

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { sleep, withVelmora } from './harness.mjs';
import {
  centreOf,
  clickAt,
  coordinateWallpaper,
  drag,
  openOverlayPage,
  presentedOverlays,
  run,
  screenPixels,
  textOf,
  waitFor,
  xdotool,
} from './desktopTools.mjs';

const inPage = (session, script, args = []) => session.execute(script, args);
const rectOf = (session, css) =>
  inPage(session, `const el = document.querySelector(arguments[0]); if (!el) return null;
    const r = el.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom].map(Math.round);`, [css]);
const overlaps = (a, b) => a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];

// The share of the pixels of `rect` ([left, top, right, bottom]) that differ
// between two screenshots by more than a rounding would.
function changedShare(one, other, [left, top, right, bottom]) {
  let changed = 0;
  for (let y = top; y < bottom; y += 1)
    for (let x = left; x < right; x += 1) {
      const a = one.at(x, y);
      const b = other.at(x, y);
      if (a.some((value, i) => Math.abs(value - b[i]) > 24)) changed += 1;
    }
  return changed / ((right - left) * (bottom - top));
}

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

// With the renderer the test desktops force (WebKit without DMA-BUF, which
// composites nothing), a transparent overlay kept every loupe it had drawn:
// two and three loupes on the screen after a few moves. The overlay is opaque
// there (no RGBA visual), over a still image of the screen.
test('record mode under a compositor: the loupe leaves nothing where the pointer was', async () => {
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await session.until(() => inPage(session, 'return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
      // A wallpaper with a colour for every point, so a loupe left behind shows.
      await coordinateWallpaper(env);
      const loupeAt = async ([x, y]) => {
        await xdotool(env, 'mousemove', String(x), String(y));
        await session.until(
          async () => (await textOf(session, '.capture-pixel-loupe__coordinate')) === `${x}, ${y}`,
          `the loupe at ${x}, ${y}`,
        );
        return rectOf(session, '.capture-pixel-loupe');
      };
      // Three points of the bare desktop whose loupes do not overlap.
      const [start, a, b] = [[1500, 750], [400, 400], [1300, 250]];
      await xdotool(env, 'mousemove', ...start.map(String));
      await openOverlayPage(session, app, 'velmora://record/area');
      await loupeAt(start);
      const untouched = await screenPixels(env);
      const drawn = async (rect) =>
        waitFor(async () => {
          const screen = await screenPixels(env);
          return changedShare(screen, untouched, rect) > 0.5 ? screen : null;
        }, `a loupe on the screen at ${rect}`);

      const atA = await loupeAt(a);
      await drawn(atA);
      const atB = await loupeAt(b);
      await drawn(atB);
      // A few frames later still, the screen at A is what it was before.
      await sleep(500);
      const share = changedShare(await screenPixels(env), untouched, atA);
      assert.ok(share < 0.02, `${Math.round(share * 100)}% of the loupe's place at A still differs once it is at B`);
      // Opaque: no RGBA visual for a page WebKit cannot draw clear.
      const [overlay] = await presentedOverlays(env, 1920, 1080);
      const { out: attributes } = await run('xwininfo', ['-id', String(overlay.id)], env);
      assert.match(attributes, /^\s*Depth: 24$/m, attributes);
    },
    { screen: '1920x1080', compositor: true },
  );
});
