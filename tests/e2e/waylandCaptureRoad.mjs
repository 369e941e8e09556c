// The screenshot road in a Wayland session, with the session's own input: the
// area command a desktop shortcut runs opens the overlays over the output, a
// region dragged with the seat's pointer becomes the editor, a rectangle is
// drawn in it, Control+C puts the PNG on the desktop's clipboard, where a
// Wayland client reads it, and the capture is kept in History. The screen
// holds the session's background colour and a test client's window of another
// colour, so the copied pixels say which part of the screen they came from.
// Each desktop of tests/wayland runs it with its own input (waylandDesktops).

import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { centreOf, imagePixels, openDrawnOverlays, pages, run, waitFor } from './desktopTools.mjs';
import { sleep } from './harness.mjs';
import { sqlite } from './seedHistory.mjs';
import { coloursIn } from './waylandTools.mjs';

const BACKGROUND = [0x2e, 0x7d, 0x5b]; // tests/wayland/sway.config and gnome-session
const CLIENT = [0xc0, 0x30, 0x30];
const CLIENT_RECT = { x: 1000, y: 200, width: 800, height: 600 };
// A window that says which presses reach it, away from the region and the editor's controls.
const RECORDER_RECT = { x: 100, y: 650, width: 400, height: 300 };
// The region: its left half over the background, its right half over the client.
const FROM = [800, 300];
const TO = [1200, 600];
const HINT_AREA = { x: 640, y: 10, width: 640, height: 40 };
// The band of the output's top that GNOME's top bar takes.
const TOP_BAR = { x: 640, y: 4, width: 640, height: 20 };
// The output's outermost pixels at each corner, where the overlay draws its edge.
const CORNERS = [[0, 0], [1916, 0], [0, 1076], [1916, 1076]].map(([x, y]) => ({ x, y, width: 4, height: 4 }));
// A rectangle drawn inside the region, in the editor's default stroke colour.
const SHAPE_FROM = [860, 360];
const SHAPE_TO = [1140, 540];
const STROKE = [0xff, 0x31, 0x5f];
const RECTANGLE_TOOL = '.annotation-floating-toolbar button[aria-label="Rectangle"]';

const near = (pixel, colour) => pixel.every((v, i) => Math.abs(v - colour[i]) <= 3);
const nearStroke = (pixel) => pixel.every((v, i) => Math.abs(v - STROKE[i]) <= 24);
export const isOverlay = (page) => page.label.startsWith('capture-');

// Control+C in the editor, again as often as the seat loses a key, until the
// copy closes the editor.
export async function copyClosingTheEditor(session, seat, what = 'the copy closes the editor') {
  await waitFor(async () => {
    await seat.chord('Control_L', 'c');
    for (let i = 0; i < 10; i += 1) {
      if (!(await pages(session)).some(isOverlay)) return true;
      await sleep(100);
    }
    return false;
  }, what, 30);
}

const inPage = (session, script) => session.execute(script);

// The coordinator's screen row once it has read the permission: its state and
// its note. Before a grant is known the desktop's own dialog asks at the first capture.
const UNKNOWN_GRANT = ['Not requested', 'The desktop asks you the first time Velmora captures or records the screen.'];
const screenRow = (session) =>
  session.until(
    () =>
      inPage(
        session,
        `const row = document.querySelector('.permission-row[aria-label="Screen & system audio"]');
        if (!row || row.dataset.phase === 'checking') return null;
        return [row.querySelector('.permission-row__state')?.textContent, row.querySelector('.permission-row__message')?.textContent];`,
      ),
    'the screen row',
  );

// How many of the pixels of `rect` differ between two pictures of the output.
function changedIn(before, after, rect) {
  let changed = 0;
  for (let y = rect.y; y < rect.y + rect.height; y += 1)
    for (let x = rect.x; x < rect.x + rect.width; x += 1) if (!near(before.at(x, y), after.at(x, y))) changed += 1;
  return changed;
}

/** Runs the road in `session` (the driver's) of `app` (withWaylandVelmora's) on `desktop`. */
export async function screenshotRoad(session, app, desktop) {
  const shots = join(app.appEnv.HOME, '..', 'shots');
  mkdirSync(shots, { recursive: true });
  const env = { ...app.env, SHOTS: shots };
  await session.until(() => inPage(session, 'return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
  // The portal's grant as the desktop keeps it before any screenshot: GNOME's
  // permission store holds the bed's grant, sway's portal keeps none.
  assert.deepEqual(await screenRow(session), desktop.storesGrant ? ['Granted', null] : UNKNOWN_GRANT);

  const seat = await desktop.start(app, env);
  let client = null;
  let recorder = null;
  try {
    const openOverlay = async () => {
      const release = await seat.freezeTurn();
      try {
        await openDrawnOverlays(session, app, 'velmora://capture/area');
      } finally {
        await release();
      }
    };

    // The selecting overlay has the seat's keyboard before anything is
    // clicked, as a shortcut leaves it: Escape there ends the capture. The
    // first key of a session's first call may be lost, so a harmless one goes
    // first; no client runs yet, where a key sent once too often would land.
    await openOverlay();
    await seat.tap('Shift_L');
    await waitFor(async () => {
      await seat.tap('Escape');
      for (let i = 0; i < 10; i += 1) {
        if (!(await pages(session)).some(isOverlay)) return true;
        await sleep(100);
      }
      return false;
    }, 'Escape ends the selection', 10);

    // The test client: an X11 window of one colour, where the region will half cover it.
    const placed = await seat.placeClient(CLIENT, CLIENT_RECT);
    client = placed.client;
    const placedRecorder = await seat.placeRecorder(RECORDER_RECT);
    recorder = placedRecorder.client;
    assert.equal(placed.rect.x, CLIENT_RECT.x, 'the client where the region splits');
    assert.ok(placed.rect.y < FROM[1] && placed.rect.y + placed.rect.height > TO[1], `the client spans the region: ${JSON.stringify(placed.rect)}`);
    const { pointer } = seat;
    assert.deepEqual([pointer.screen.width, pointer.screen.height], [1920, 1080]);

    // The desktop's answer comes before the screen: sway moves the window once
    // the client has drawn at its new size, which a slow machine shows later.
    // The region is taken once the screen shows the client's edge where asked.
    const edgeY = FROM[1] + 150;
    const before = await waitFor(async () => {
      const shot = await seat.screenshot('wayland-capture-before');
      const drawn = near(shot.at(CLIENT_RECT.x - 3 - seat.clientShadow, edgeY), BACKGROUND) && near(shot.at(CLIENT_RECT.x + 3, edgeY), CLIENT);
      return drawn ? shot : null;
    }, 'the client drawn where it was placed');

    await openOverlay();
    await sleep(500);
    const overlaid = await seat.screenshot('wayland-capture-overlay');
    // Its hint over the top of the output, above whatever bar the desktop keeps there.
    assert.ok(coloursIn(overlaid, HINT_AREA) > 8 && changedIn(before, overlaid, HINT_AREA) > 400, 'the overlay shows its hint over the output');
    assert.ok(changedIn(before, overlaid, TOP_BAR) > 200, 'the hint is drawn over the top bar');
    // No window can be picked here, and the hint says so instead of offering a click on one.
    assert.match(
      await inPage(session, 'return document.querySelector(".capture-overlay__hint")?.textContent ?? "";'),
      /^Screenshot mode · Drag a region \(this Wayland session does not let Velmora pick windows\)/,
    );
    // The whole output under the overlay's shade, its corners too.
    assert.deepEqual(
      CORNERS.map((corner) => changedIn(before, overlaid, corner) > 0),
      CORNERS.map(() => true),
      'the overlay covers every corner of the output',
    );
    if (seat.velmoraWindows) {
      // A layer surface, not a window of the compositor's tree: the coordinator
      // went when the capture began, so no Velmora window is there at all.
      assert.deepEqual(await seat.velmoraWindows(), []);
    }

    // The seat's own pointer drags the region.
    await pointer.drag(FROM, TO);
    await session.until(() => inPage(session, 'return !!document.querySelector(".annotation-adjustment");'), 'the region in the editor');
    await sleep(500);
    await seat.screenshot('wayland-capture-editor');

    // A scrolling capture reads the live screen, which the session does not
    // give: its control says so, disabled, and a click on it starts nothing.
    const scrollControl = () =>
      inPage(session, `const b = document.querySelector('button[aria-label="Scrolling screenshot"]');
                       return b ? { disabled: b.disabled, tip: b.getAttribute('data-tooltip') } : null;`);
    assert.deepEqual(await scrollControl(), {
      disabled: true,
      tip: 'A Wayland session does not let Velmora read the screen while it scrolls, so scrolling screenshots cannot be taken here.',
    });
    await pointer.click(...(await centreOf(session, 'button[aria-label="Scrolling screenshot"]')));
    await sleep(500);
    assert.ok(await inPage(session, 'return !!document.querySelector(".annotation-adjustment");'), 'the editor stays');
    assert.doesNotMatch(await inPage(session, 'return document.body.innerText;'), /Wayland session yet/);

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
    await seat.screenshot('wayland-capture-rectangle');

    if (seat.editorClickThrough) {
      // Once drawn, the editor takes the pointer only over its own parts: a
      // press on the desktop beside them reaches the window there, and a press
      // on the editor's toolbar grip brings the keyboard back to the editor.
      const target = [placedRecorder.rect.x + placedRecorder.rect.width / 2, placedRecorder.rect.y + placedRecorder.rect.height / 2];
      await pointer.click(...target);
      await waitFor(() => /^press /m.test(recorder.output), 'the press beside the editor reaches the window below');
      assert.ok((await pages(session)).some(isOverlay), 'the editor stays');
      await pointer.click(...(await centreOf(session, '.editor-toolbar__grip')));
    }
    // The editor's click-through took its input region: no notice that it failed.
    assert.equal(await inPage(session, 'return document.querySelector(".capture-editor-layer__notice")?.textContent ?? null;'), null);

    // Escape lets the drawn rectangle go, so that Control+C copies the image
    // rather than the rectangle.
    await seat.tap('Escape');
    await copyClosingTheEditor(session, seat);

    const bytes = await waitFor(async () => {
      const pasted = await run('wl-paste', ['--no-newline', '--type', 'image/png'], env, { binary: true });
      return pasted.code === 0 && pasted.out.length > 0 ? pasted.out : null;
    }, 'a PNG on the desktop clipboard');
    const image = await imagePixels(bytes);
    assert.deepEqual([image.width, image.height], [400, 300]);
    // Left of the client's edge by the width of the shadow the desktop draws around windows.
    const split = CLIENT_RECT.x - FROM[0];
    const outside = split - 3 - seat.clientShadow;
    const samples = [[5, 5], [outside, 150], [split + 3, 150], [395, 295]];
    assert.deepEqual(
      samples.map(([x, y]) => near(image.at(x, y), x < split ? BACKGROUND : CLIENT)),
      [true, true, true, true],
      `the background left of x=${outside}, the client right of x=${split}: ${samples.map(([x, y]) => image.at(x, y))}`,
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

    // The coordinator, opened again as a second launch opens it, knows the
    // grant from the screenshot that came through; recording stays refused.
    assert.equal(await app.launch([]), 0);
    const [coordinator] = await session.until(async () => {
      const handles = await session.call('GET', '/window/handles').catch(() => []);
      for (const handle of handles) {
        await session.call('POST', '/window', { handle }).catch(() => {});
        if (await inPage(session, 'return !!document.querySelector(".coordinator__title");').catch(() => false)) return [handle];
      }
      return null;
    }, 'the coordinator again');
    assert.ok(coordinator);
    assert.deepEqual(await screenRow(session), ['Granted', null]);
    assert.equal(await inPage(session, 'return document.querySelector(".coordinator__title").textContent;'), 'Ready to capture');
  } finally {
    // Before the session ends, so neither outlives its compositor.
    await seat.close();
    await client?.stop();
    await recorder?.stop();
  }
}
