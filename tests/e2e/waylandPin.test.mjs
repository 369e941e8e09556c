// A pin in a headless sway session, with the seat's own pointer and keys: a
// region dragged on the overlay and pinned from the editor's toolbar opens a
// pin window that floats at its own size over the output, as on other
// desktops, rather than one that the tiling compositor stretches over the
// whole output; and Control+minus then zooms it out, so its size is its own
// again once the compositor has placed it.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { centreOf, openDrawnOverlays, pages, switchTo, waitFor } from './desktopTools.mjs';
import { sleep } from './harness.mjs';
import { desktops } from './waylandDesktops.mjs';
import { withWaylandVelmora } from './waylandSession.mjs';
import { isOverlay } from './waylandCaptureRoad.mjs';
import { swayWindows } from './waylandTools.mjs';

const FROM = [700, 300];
const TO = [1100, 600];
const PIN_TITLE = 'Velmora Pin';

const pinWindow = async (env) => (await swayWindows(env)).find((w) => w.name === PIN_TITLE) ?? null;

test('in a sway session a pinned region floats at its own size, and Control+minus zooms it out', async (t) => {
  await withWaylandVelmora(async (session, app) => {
    const env = app.env;
    await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
    const seat = await desktops.sway.start(app, env);
    try {
      const release = await seat.freezeTurn();
      try {
        await openDrawnOverlays(session, app, 'velmora://capture/area', 1);
      } finally {
        await release();
      }
      await sleep(300);
      await seat.pointer.drag(FROM, TO);
      await switchTo(session, isOverlay, 'the editor page');
      await session.until(() => session.execute('return !!document.querySelector(".annotation-adjustment");'), 'the region in the editor');
      await sleep(300);
      await seat.pointer.click(...(await centreOf(session, 'button[aria-label="Pin screenshot"]')));

      const pin = await waitFor(() => pinWindow(env), 'the pin window');
      await switchTo(session, (page) => page.label.startsWith('pin-'), 'the pin page');
      const inner = await session.execute('return [innerWidth, innerHeight];');
      assert.equal((await pages(session)).some(isOverlay), false, 'the editor stays');
      assert.ok(pin.floating, `the pin is tiled: ${JSON.stringify(pin)}`);
      assert.deepEqual([pin.windowRect.width, pin.windowRect.height], inner, JSON.stringify(pin));
      assert.ok(pin.windowRect.width < 1920 && pin.windowRect.height < 1080, JSON.stringify(pin));

      // The pin has the keyboard: Control+minus zooms it out, by its own size hints.
      const zoomed = await waitFor(async () => {
        await seat.chord('Control_L', 'minus');
        await sleep(300);
        const now = await pinWindow(env);
        return now && now.windowRect.width < pin.windowRect.width ? now : null;
      }, 'the pin zoomed out', 20);
      assert.ok(zoomed.floating, JSON.stringify(zoomed));
      const ratio = (w) => w.windowRect.width / w.windowRect.height;
      assert.ok(Math.abs(ratio(zoomed) - ratio(pin)) < 0.02, `the pin's proportions: ${JSON.stringify([pin.windowRect, zoomed.windowRect])}`);
    } finally {
      await seat.close();
    }
  }, (reason) => t.skip(reason));
});
