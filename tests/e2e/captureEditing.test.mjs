// A fresh screenshot region edited in place the way a user does it: the
// capture shortcut, a region dragged with the pointer, a drawing tool's first
// gesture, the arrow keys on the region, and the editor's toolbar and popovers
// near the right edge of a 1920x1080 display. What is checked is what the user
// gets: the copied PNG's pixels and where things are on the screen.

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { sleep, withVelmora } from './harness.mjs';
import {
  activeWindow, centreOf, clickAt, clickUntil, clipboardImage, coordinateWallpaper, drag, isLiveCapturePage, openCaptureByShortcut, pages, presentedOverlays, switchTo,
  waitFor, wallpaperPoint, xdotool,
} from './desktopTools.mjs';

// The editor's default stroke colour.
const STROKE = [0xff, 0x31, 0x5f];
const near = (pixel, colour, tolerance = 24) => pixel.every((value, i) => Math.abs(value - colour[i]) <= tolerance);

const inPage = (session, script, args = []) => session.execute(script, args);

// A region dragged from `from` to `to` on the overlay; answers once the editor shows it.
async function regionInEditor(session, env, from, to) {
  await openCaptureByShortcut(env);
  await switchTo(session, isLiveCapturePage, 'the overlay page');
  await session.until(() => inPage(session, 'return !!document.querySelector(".capture-overlay__surface");'), 'the surface');
  await drag(env, from, to);
  await session.until(() => inPage(session, 'return !!document.querySelector(".annotation-adjustment");'), 'the region adjustable in the editor');
  // The editor then leaves the overlay's keyboard grab for a window of its
  // own, which the window manager maps and focuses; a key pressed while the
  // window is handed over reaches no window, so the keys wait for it.
  await waitFor(async () => {
    const [overlay] = await presentedOverlays(env, 1920, 1080);
    return overlay !== undefined && (await activeWindow(env)) === Number(overlay.id);
  }, 'the editor, the active window');
}

// Control+C, which the editor holds back while it re-captures a moved region,
// pressed until the copy closes the editor.
async function copyOnceUpdated(session, env) {
  await waitFor(async () => {
    await xdotool(env, 'key', 'ctrl+c');
    for (let i = 0; i < 10; i += 1) {
      if (!(await pages(session)).some(isLiveCapturePage)) return true;
      await sleep(100);
    }
    return false;
  }, 'the copy', 30);
}

const pressed = (session, label) => () =>
  inPage(session, `return document.querySelector('.annotation-floating-toolbar button[aria-label="${label}"]')?.getAttribute('aria-pressed') === 'true';`);

const regionRect = (session) =>
  inPage(session, `const r = document.querySelector('.annotation-adjustment').getBoundingClientRect();
    return [r.left, r.top, r.width, r.height].map(Math.round);`);

for (const compositor of [false, true]) {
  test(`a drawing tool's first gesture in a fresh region draws${compositor ? ' (compositor)' : ''}`, async () => {
    await withVelmora(
      async (session, app) => {
        const { env } = app;
        await session.until(() => inPage(session, 'return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
        await coordinateWallpaper(env);
        await regionInEditor(session, env, [700, 400], [1100, 700]);

        // The rectangle tool's button, then a drag inside the region: a
        // rectangle is drawn and the region stops being adjustable.
        const rectangle = '.annotation-floating-toolbar button[aria-label="Rectangle"]';
        await clickUntil(session, env, rectangle, pressed(session, 'Rectangle'), 'the rectangle tool');
        await drag(env, [760, 460], [1040, 640]);
        await session.until(
          () => inPage(session, 'return !document.querySelector(".capture-overlay").classList.contains("capture-overlay--adjusting");'),
          'editing began',
        );
        assert.deepEqual(await regionRect(session).catch(() => null), null, 'the region is no longer adjustable');

        // A click with the Number tool places a number too.
        await clickUntil(session, env, '.annotation-floating-toolbar button[aria-label="Number"]', pressed(session, 'Number'), 'the number tool');
        await clickAt(env, [1060, 430]);

        // The drawn annotation stays selected: Escape clears it, so that
        // Control+C copies the image rather than the annotation.
        await xdotool(env, 'key', 'Escape');
        await xdotool(env, 'key', 'ctrl+c');
        await waitFor(async () => !(await pages(session)).some(isLiveCapturePage), 'the editor closes after the copy');
        const image = await clipboardImage(env);
        assert.deepEqual([image.width, image.height], [400, 300]);
        // The region stayed where it was dragged: the drawing drag did not move it.
        assert.deepEqual(wallpaperPoint(image.at(5, 5)), [705, 405]);
        // The stroke runs along the rectangle from (60, 60) to (340, 240) in the image.
        const edges = [
          [200, 60], [200, 240], [60, 150], [340, 150],
        ].map(([x, y]) => {
          for (let d = -4; d <= 4; d += 1) {
            const pixel = x === 200 ? image.at(x, y + d) : image.at(x + d, y);
            if (near(pixel, STROKE)) return true;
          }
          return image.at(x, y);
        });
        assert.deepEqual(edges, [true, true, true, true], 'the stroke colour on all four sides');
        assert.ok(!near(image.at(200, 150), STROKE), 'the rectangle is not filled');
        // The number, a filled disc in the stroke colour, near (360, 30).
        let disc = false;
        for (let dx = -6; dx <= 6 && !disc; dx += 1) for (let dy = -6; dy <= 6 && !disc; dy += 1) disc = near(image.at(360 + dx, 30 + dy), STROKE);
        assert.ok(disc, 'the number is drawn');
      },
      { screen: '1920x1080', compositor },
    );
  });
}

test('the arrow keys move a fresh region by a pixel, ten with Shift', async () => {
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await session.until(() => inPage(session, 'return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
      await coordinateWallpaper(env);
      await regionInEditor(session, env, [500, 300], [900, 500]);
      // Right, Shift+Right twice, Down, Shift+Up: 21 pixels right, 9 up, each
      // seen on the region before the next (the first is sent again should it
      // reach the page before the editor listens).
      const steps = [['Right', [501, 300]], ['shift+Right', [511, 300]], ['shift+Right', [521, 300]], ['Down', [521, 301]], ['shift+Up', [521, 291]]];
      for (const [index, [key, [left, top]]] of steps.entries()) {
        const at = async () => {
          const [x, y] = (await regionRect(session).catch(() => [])) ?? [];
          return x === left && y === top;
        };
        for (let attempt = 0; ; attempt += 1) {
          await xdotool(env, 'key', key);
          // Only the first key is sent again, so only its wait is short; a
          // later one has the whole hang guard, however slow a loaded machine.
          const attempts = index === 0 ? 30 : 300;
          if (await waitFor(at, `${key} moves the region to ${left}, ${top}`, attempts).catch(() => false)) break;
          if (index > 0 || attempt >= 3) {
            const focus = await inPage(session, 'return document.activeElement?.outerHTML.slice(0, 120);');
            throw new Error(`${key} did not move the region to ${left}, ${top}: ${await regionRect(session)}, focus ${focus}`);
          }
        }
      }
      // Each move is captured again; the copy waits for the last one.
      await copyOnceUpdated(session, env);
      const image = await clipboardImage(env);
      assert.deepEqual([image.width, image.height], [400, 200]);
      assert.deepEqual([wallpaperPoint(image.at(0, 0)), wallpaperPoint(image.at(399, 199))], [[521, 291], [920, 490]]);
    },
    { screen: '1920x1080' },
  );
});
