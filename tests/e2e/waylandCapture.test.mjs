// The screenshot road in a Wayland session, with the session's own input: the
// area command a desktop shortcut runs opens the overlays as surfaces of the
// compositor, a region dragged with the seat's pointer becomes the editor, a
// rectangle is drawn in it, Control+C puts the PNG on the desktop's clipboard,
// where a Wayland client reads it, and the capture is kept in History. The screen holds the
// session's background colour and a test client's window of another colour,
// so the copied pixels say which part of the screen they came from.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { background, centreOf, imagePixels, pages, run, waitFor } from './desktopTools.mjs';
import { sleep } from './harness.mjs';
import { sqlite } from './seedHistory.mjs';
import { withWaylandVelmora } from './waylandSession.mjs';
import { sessionPointer } from './waylandPointer.mjs';
import { coloursIn, portalTurn, screenshot, swayWindows } from './waylandTools.mjs';

const BACKGROUND = [0x2e, 0x7d, 0x5b]; // tests/wayland/sway.config
const CLIENT = [0xc0, 0x30, 0x30];
const CLIENT_RECT = { x: 1000, y: 200, width: 800, height: 600 };
// The region: its left half over the background, its right half over the client.
const FROM = [800, 300];
const TO = [1200, 600];
const HINT_AREA = { x: 640, y: 10, width: 640, height: 40 };
// A rectangle drawn inside the region, in the editor's default stroke colour.
const SHAPE_FROM = [860, 360];
const SHAPE_TO = [1140, 540];
const STROKE = [0xff, 0x31, 0x5f];
const RECTANGLE_TOOL = '.annotation-floating-toolbar button[aria-label="Rectangle"]';

const near = (pixel, colour) => pixel.every((v, i) => Math.abs(v - colour[i]) <= 3);
const nearStroke = (pixel) => pixel.every((v, i) => Math.abs(v - STROKE[i]) <= 24);
const isOverlay = (page) => page.label.startsWith('capture-');

const inPage = (session, script) => session.execute(script);

async function toOverlay(session) {
  return session.until(async () => {
    const overlay = (await pages(session)).find(isOverlay);
    if (!overlay) return null;
    await session.call('POST', '/window', { handle: overlay.handle });
    return overlay;
  }, 'the overlay page');
}

test('in a Wayland session the area command opens the overlay; a dragged region goes to the clipboard and History', async (t) => {
  await withWaylandVelmora(async (session, app) => {
    const shots = join(app.appEnv.HOME, '..', 'shots');
    mkdirSync(shots, { recursive: true });
    const env = { ...app.env, SHOTS: shots };
    await session.until(() => inPage(session, 'return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');

    // The test client: an X11 window of one colour, floated where the region will half cover it.
    const [viewer, viewerArgs] = app.asUser(['/usr/bin/display', '-title', 'velmora-test-client', '-size',
      `${CLIENT_RECT.width}x${CLIENT_RECT.height}`, `xc:rgb(${CLIENT.join(',')})`]);
    const client = background(viewer, viewerArgs, { ...app.appEnv, WAYLAND_DISPLAY: '' });
    let pointer = null;
    try {
      await waitFor(async () => ((await swayWindows(env)).some((w) => w.name === 'velmora-test-client') ? true : null), 'the test client');
      const placed = await run('swaymsg', [`[title="velmora-test-client"] floating enable, resize set ${CLIENT_RECT.width} ${CLIENT_RECT.height}, move position ${CLIENT_RECT.x} ${CLIENT_RECT.y}`], env);
      assert.equal(placed.code, 0, placed.err);

      pointer = await sessionPointer(app.asUser, app.appEnv, app.appEnv.XDG_RUNTIME_DIR);
      assert.deepEqual([pointer.screen.width, pointer.screen.height], [1920, 1080]);

      // The top of the output, where the overlay shows its hint, is the bare background before.
      const before = await screenshot(env, 'wayland-capture-before');
      assert.equal(coloursIn(before, HINT_AREA), 1);

      const release = await portalTurn();
      try {
        assert.equal(await app.launch(['velmora://capture/area']), 0);
        await toOverlay(session);
        await session.until(() => inPage(session, 'return !!document.querySelector(".capture-overlay__surface");'), 'the overlay surface');
      } finally {
        await release();
      }
      await sleep(500);
      const overlaid = await screenshot(env, 'wayland-capture-overlay');
      assert.ok(coloursIn(overlaid, HINT_AREA) > 8, 'the overlay shows its hint over the output');
      // A layer surface, not a window of the compositor's tree: the coordinator
      // went when the capture began, so no Velmora window is there at all.
      assert.deepEqual((await swayWindows(env)).filter((w) => w.name.startsWith('Velmora')), []);

      // The seat's own pointer drags the region.
      await pointer.drag(FROM, TO);
      await session.until(() => inPage(session, 'return !!document.querySelector(".annotation-adjustment");'), 'the region in the editor');
      await sleep(500);
      await screenshot(env, 'wayland-capture-editor');

      // The rectangle tool, clicked with the pointer, and a rectangle dragged inside the region.
      const [toolX, toolY] = await centreOf(session, RECTANGLE_TOOL);
      await pointer.click(toolX, toolY);
      await session.until(
        () => inPage(session, `return document.querySelector('${RECTANGLE_TOOL}')?.getAttribute('aria-pressed') === 'true';`),
        'the rectangle tool',
      );
      await pointer.drag(SHAPE_FROM, SHAPE_TO);
      await session.until(
        () => inPage(session, 'return !document.querySelector(".capture-overlay").classList.contains("capture-overlay--adjusting");'),
        'the rectangle drawn',
      );
      await screenshot(env, 'wayland-capture-rectangle');
      // The editor's click-through took its input region: no notice that it failed.
      assert.equal(await inPage(session, 'return document.querySelector(".capture-editor-layer__notice")?.textContent ?? null;'), null);

      // The keyboard of the seat: the first key of a session's first call is
      // lost, so a harmless one goes first. Escape lets the drawn rectangle go,
      // so that Control+C copies the image rather than the rectangle.
      await run('wtype', ['-k', 'Shift_L'], env);
      await run('wtype', ['-k', 'Escape'], env);
      await waitFor(async () => {
        await run('wtype', ['-M', 'ctrl', '-k', 'c', '-m', 'ctrl'], env);
        for (let i = 0; i < 10; i += 1) {
          if (!(await pages(session)).some(isOverlay)) return true;
          await sleep(100);
        }
        return false;
      }, 'the copy closes the editor', 30);

      const bytes = await waitFor(async () => {
        const pasted = await run('wl-paste', ['--no-newline', '--type', 'image/png'], env, { binary: true });
        return pasted.code === 0 && pasted.out.length > 0 ? pasted.out : null;
      }, 'a PNG on the desktop clipboard');
      const image = await imagePixels(bytes);
      assert.deepEqual([image.width, image.height], [400, 300]);
      const split = CLIENT_RECT.x - FROM[0];
      assert.deepEqual(
        [[5, 5], [split - 3, 150], [split + 3, 150], [395, 295]].map(([x, y]) => near(image.at(x, y), x < split ? BACKGROUND : CLIENT)),
        [true, true, true, true],
        `the background left of x=${split}, the client right of it: ${[image.at(5, 5), image.at(split - 3, 150), image.at(split + 3, 150), image.at(395, 295)]}`,
      );

      // The rectangle's stroke on all four sides, over the background and over the client alike.
      const [left, top] = [SHAPE_FROM[0] - FROM[0], SHAPE_FROM[1] - FROM[1]];
      const [right, bottom] = [SHAPE_TO[0] - FROM[0], SHAPE_TO[1] - FROM[1]];
      const stroked = (x, y, vertical) => {
        for (let d = -4; d <= 4; d += 1) if (nearStroke(vertical ? image.at(x + d, y) : image.at(x, y + d))) return true;
        return image.at(x, y);
      };
      assert.deepEqual(
        [stroked(120, top, false), stroked(300, bottom, false), stroked(left, 150, true), stroked(right, 150, true)],
        [true, true, true, true],
        'the stroke colour on all four sides',
      );
      assert.ok(near(image.at(120, 150), BACKGROUND) && near(image.at(300, 150), CLIENT), 'the rectangle is not filled');

      const items = await waitFor(async () => {
        const listed = await sqlite(app.appEnv, "select kind || ' ' || mime_type || ' ' || width_pixels || 'x' || height_pixels from history_items");
        return listed.trim() || null;
      }, 'the capture in History');
      assert.equal(items, 'screenshot image/png 400x300');
    } finally {
      // Before the session ends, so neither outlives its compositor.
      await pointer?.close();
      await client.stop();
    }
  }, (reason) => t.skip(reason));
});
