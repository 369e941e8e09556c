// What a scrolling capture shows on either kind of desktop: while it runs, the
// screen around the region is the dimmed screen, not a white sheet (a plain
// window manager cannot show the desktop through the overlay); the controller
// counts "1 captured frame"; and the finished image, taller than the display,
// opens whole on it with the editor's toolbar clear of it.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join, resolve } from 'node:path';

import { windowInfo, windowsNamed, withVelmora } from './harness.mjs';
import {
  background, clickButton, coordinateWallpaper, openCapture, screenPixels, switchTo, waitFor, xdotool,
} from './desktopTools.mjs';

const fixtures = resolve(new URL('.', import.meta.url).pathname, 'fixtures');
const CONTROLLER = 'Velmora Scrolling Capture';
const DISPLAY = { width: 1920, height: 1080 };

// What the controller's status line reads: the stitched size, then the frame count.
const meta = (session) => session.execute(`return document.querySelector('.scroll-capture__meta')?.innerText ?? '';`);
const stitchedHeight = async (session) => Number((await meta(session)).match(/(\d+) × (\d+)/)?.[2] ?? 0);

// The wallpaper's colour at a point, as coordinateWallpaper paints it.
const wallpaper = (x, y) => [x & 255, y & 255, ((x >> 8) << 4) | (y >> 8)];

// A pixel that is the wallpaper under an even dim: every channel scaled by the
// same factor, no brighter than it and not blacked out.
function dimmedWallpaper(pixel, x, y) {
  const expected = wallpaper(x, y);
  const factor = pixel[0] / expected[0];
  return factor >= 0.2 && factor <= 1.02 && pixel.every((value, i) => Math.abs(value - expected[i] * factor) <= 12);
}

for (const compositor of [false, true]) {
  test(`a scrolling capture shows the dimmed screen and opens its result whole (${compositor ? 'compositor' : 'plain window manager'})`, async () => {
    await withVelmora(
      async (session, app) => {
        const { env } = app;
        await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
        await coordinateWallpaper(env, DISPLAY.width, DISPLAY.height);
        const fixture = background('/usr/bin/python3', [join(fixtures, 'scroll_fixture.py'), 'Scroll fixture', '200', '100', '760', '800'], env);
        try {
          await waitFor(() => fixture.output.includes('ready'), 'the text view');
          const [fixtureWindow] = await waitFor(async () => {
            const ids = await windowsNamed(env, 'Scroll fixture');
            return ids.length > 0 ? ids : null;
          }, 'the fixture window');
          const text = await windowInfo(env, fixtureWindow);

          await openCapture(app.binary, env, 'velmora://capture/area');
          const owner = await switchTo(session, (page) => page.label.startsWith('capture-'), 'the overlay page');
          await session.until(() => session.execute('return !!document.querySelector(".capture-overlay__surface");'), 'the surface');
          const region = { x: text.x + 40, y: text.y + 60, width: 600, height: 500 };
          await xdotool(env, 'mousemove', String(region.x), String(region.y));
          await xdotool(env, 'mousedown', '1');
          await xdotool(env, 'mousemove', String(region.x + 300), String(region.y + 250));
          await xdotool(env, 'mousemove', String(region.x + region.width), String(region.y + region.height));
          await xdotool(env, 'mouseup', '1');
          await clickButton(session, 'body', 'Scrolling screenshot');

          const controller = await waitFor(async () => {
            for (const id of await windowsNamed(env, CONTROLLER)) {
              const info = await windowInfo(env, id);
              if (info.mapState === 'IsViewable') return info;
            }
            return null;
          }, 'the controller window');
          await switchTo(session, (page) => page.label === 'scroll-capture', 'the controller page');
          await session.until(async () => (await stitchedHeight(session)) || null, 'the first frame');
          assert.match(await meta(session), /\b1 captured frame$/m);

          // Points of the wallpaper away from the region, the text view and the controller.
          const points = [[40, 40], [1700, 60], [1700, 1000], [100, 1040]];
          for (const [x, y] of points)
            assert.ok(
              x > controller.x + controller.width || y > controller.y + controller.height || x < controller.x,
              `${x},${y} is clear of the controller`,
            );
          const screen = await screenPixels(env);
          const wrong = points.filter(([x, y]) => !dimmedWallpaper(screen.at(x, y), x, y)).map(([x, y]) => [x, y, screen.at(x, y)]);
          assert.deepEqual(wrong, [], 'around the region the screen shows, dimmed');

          // Scrolled until the stitched image is far taller than the room below the region.
          await xdotool(env, 'mousemove', String(region.x + region.width / 2), String(region.y + region.height / 2));
          await waitFor(async () => {
            await xdotool(env, 'click', '5');
            return (await stitchedHeight(session)) > 1400 || null;
          }, 'the stitched image grows', 400);

          await clickButton(session, '.scroll-capture__actions', 'Finish');
          await waitFor(async () => (await windowsNamed(env, CONTROLLER)).length === 0, 'the controller closes');
          await session.call('POST', '/window', { handle: owner });
          const placed = await session.until(
            () =>
              session.execute(`const stage = document.querySelector('.annotation-editor__stage');
                const bar = document.querySelector('.annotation-floating-toolbar');
                if (!stage || !bar) return null;
                const s = stage.getBoundingClientRect(), b = bar.getBoundingClientRect();
                return s.height > 0 && b.height > 0 ? { stage: [s.left, s.top, s.right, s.bottom], bar: [b.left, b.top, b.right, b.bottom] } : null;`),
            'the result in the editor',
          );
          const [left, top, right, bottom] = placed.stage;
          assert.ok(top >= 0 && bottom <= DISPLAY.height && left >= 0 && right <= DISPLAY.width, `the image ${placed.stage} lies on the display`);
          assert.ok(placed.bar[3] <= top || placed.bar[1] >= bottom, `the toolbar ${placed.bar} is clear of the image ${placed.stage}`);
          // Below the image's bottom edge the screen is the dimmed backdrop, not more of the image.
          const after = await screenPixels(env);
          const below = [Math.round((left + right) / 2), Math.min(DISPLAY.height - 1, Math.round(bottom) + 4)];
          assert.ok(dimmedWallpaper(after.at(...below), ...below), `below the image at ${below}: ${after.at(...below)}`);
        } finally {
          await fixture.stop();
        }
      },
      { screen: `${DISPLAY.width}x${DISPLAY.height}`, compositor },
    );
  });
}
