// Pinned screenshots on an X11 desktop (openbox, and openbox under picom),
// made and handled with the real pointer and keyboard: a region dragged on the
// overlay and pinned from the editor's toolbar floats over the desktop at the
// region's own size, pixel for pixel; a small pin's two controls each do
// their own thing; a quick click on the pin leaves it where
// it is, a drag moves it by the whole drag, and Escape then closes it. What is
// checked is what the X server shows.

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { sleep, windowInfo, windowsNamed, withVelmora } from './harness.mjs';
import {
  centreOf, clickUntil, coordinateWallpaper, drag, isLiveCapturePage, openCaptureByShortcut, run, screenPixels, switchTo, waitFor, wallpaperPoint, xdotool,
} from './desktopTools.mjs';

const PIN_TITLE = 'Velmora Pin';
// 500 x 300: a ratio that X11's aspect fraction cannot carry exactly.
const FROM = [300, 200];
const TO = [800, 500];

// The pin window as the X server shows it, once there is one.
const shownPin = (env) =>
  waitFor(async () => {
    const [id] = await windowsNamed(env, PIN_TITLE);
    if (!id) return null;
    const info = await windowInfo(env, id);
    return info.mapState === 'IsViewable' ? { id, ...info } : null;
  }, 'the pin window');

// A region dragged on the overlay and pinned with the toolbar's pin button.
async function pinRegion(session, env, from = FROM, to = TO) {
  await openCaptureByShortcut(env);
  await switchTo(session, isLiveCapturePage, 'the overlay page');
  await session.until(() => session.execute('return !!document.querySelector(".capture-overlay__surface");'), 'the surface');
  await drag(env, from, to);
  await session.until(() => session.execute('return !!document.querySelector(".annotation-adjustment");'), 'the region in the editor');
  await clickUntil(session, env, 'button[aria-label="Pin screenshot"]', async () => (await windowsNamed(env, PIN_TITLE)).length > 0, 'the pin');
  return shownPin(env);
}

const place = (pin) => [pin.x, pin.y, pin.width, pin.height];

for (const compositor of [false, true]) {
  const suffix = compositor ? ' (compositor)' : '';

  test(`a pin shows its region at the region's own size, pixel for pixel${suffix}`, async () => {
    await withVelmora(
      async (session, app) => {
        const { env } = app;
        await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
        await coordinateWallpaper(env);
        const pin = await pinRegion(session, env);
        assert.deepEqual([pin.width, pin.height], [TO[0] - FROM[0], TO[1] - FROM[1]], JSON.stringify(pin));

        // Away from the pin its hover controls hide; every pixel left shows
        // the wallpaper point it was captured from.
        await xdotool(env, 'mousemove', '1900', '1060');
        // The pin is painted a moment after it maps: looked at until it shows right.
        let misses = [];
        for (let attempt = 0; attempt < 20; attempt += 1) {
          const screen = await screenPixels(env);
          misses = [];
          for (let y = 40; y < pin.height - 2; y += 13)
            for (let x = 2; x < pin.width - 2; x += 17) {
              const seen = wallpaperPoint(screen.at(pin.x + x, pin.y + y));
              if (seen[0] !== FROM[0] + x || seen[1] !== FROM[1] + y) misses.push({ at: [x, y], seen });
            }
          if (misses.length === 0) break;
          await sleep(200);
        }
        assert.deepEqual(misses.slice(0, 5), [], `the pin shows its picture unscaled (${misses.length} points differ)`);
      },
      { screen: '1920x1080', compositor },
    );
  });

  test(`a click leaves a pin in place, a drag moves it, and Escape closes it${suffix}`, async () => {
    await withVelmora(
      async (session, app) => {
        const { env } = app;
        await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
        const pin = await pinRegion(session, env);
        const middle = [pin.x + Math.round(pin.width / 2), pin.y + Math.round(pin.height / 2)];

        // A click as quick as a touchpad tap, then the bare pointer moves on.
        await xdotool(env, 'mousemove', String(middle[0]), String(middle[1]));
        await xdotool(env, 'click', '1');
        await sleep(400);
        for (const step of [40, 120, 200]) await xdotool(env, 'mousemove', String(middle[0] + step), String(middle[1] + step));
        await sleep(400);
        assert.deepEqual(place(await shownPin(env)), place(pin), 'the pin stays where it was after a click');

        // A real drag moves it by the whole drag, also by what the pointer
        // moved at once after the press, before the window could follow.
        await xdotool(env, 'mousemove', String(middle[0]), String(middle[1]));
        await xdotool(env, 'mousedown', '1', 'mousemove', String(middle[0] + 150), String(middle[1] + 100));
        await sleep(300);
        await xdotool(env, 'mousemove', String(middle[0] + 300), String(middle[1] + 200));
        await sleep(300);
        await xdotool(env, 'mouseup', '1');
        const moved = await waitFor(async () => {
          const now = await shownPin(env);
          return now.x !== pin.x || now.y !== pin.y ? now : null;
        }, 'the pin moved', 50);
        assert.deepEqual(place(moved), [pin.x + 300, pin.y + 200, pin.width, pin.height]);

        // The pin has the keyboard: Escape closes it.
        await xdotool(env, 'key', 'Escape');
        await waitFor(async () => (await windowsNamed(env, PIN_TITLE)).length === 0, 'the pin closed by Escape', 50);
      },
      { screen: '1920x1080', compositor },
    );
  });
}

// A top-level window drawn with its corner at the point: the pin's native
// control menu pops up at the pointer.
async function menuAt(env, [x, y]) {
  const { out } = await run('xwininfo', ['-root', '-children'], env);
  return [...out.matchAll(/(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+/g)].some(
    (m) => Number(m[3]) === x && Number(m[4]) === y && Number(m[1]) > 60 && Number(m[2]) > 60,
  );
}

test('a small pin keeps its two controls apart: the controls button opens the menu, the close button closes it', async () => {
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
      const pin = await pinRegion(session, env, [1500, 600], [1550, 630]);
      assert.deepEqual([pin.width, pin.height], [50, 30]);
      await switchTo(session, (page) => page.label.startsWith('pin-'), 'the pin page');
      const controls = await centreOf(session, '.pin__controls');
      const close = await centreOf(session, '.pin__close');
      const onScreen = ([x, y]) => [pin.x + x, pin.y + y];

      // Over the pin its controls show; the middle of the controls button opens the menu.
      await xdotool(env, 'mousemove', ...onScreen([25, 15]).map(String));
      await sleep(300);
      const at = onScreen(controls);
      await xdotool(env, 'mousemove', ...at.map(String));
      await xdotool(env, 'click', '1');
      await waitFor(() => menuAt(env, at), 'the control menu at the pointer', 50);
      assert.equal((await windowsNamed(env, PIN_TITLE)).length, 1, 'the pin is still open');
      await xdotool(env, 'key', 'Escape');
      await waitFor(async () => !(await menuAt(env, at)), 'the menu closed', 50);

      // The middle of the close button closes the pin.
      await xdotool(env, 'mousemove', ...onScreen(close).map(String));
      await sleep(300);
      await xdotool(env, 'click', '1');
      await waitFor(async () => (await windowsNamed(env, PIN_TITLE)).length === 0, 'the pin closed by its button', 50);
    },
    { screen: '1920x1080' },
  );
});
