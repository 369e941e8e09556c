// An area capture on a HiDPI output of a headless sway session: HEADLESS-1 at
// scale 1 (1920x1080) and HEADLESS-2 to its right at scale 2 (1280x720 logical
// pixels, 2560x1440 of its own; tests/wayland/session's VELMORA_TESTBED_SCALES).
// Each output's overlay covers it, a region dragged with the seat's pointer on
// the scaled output and copied with Control+C is that output's own pixels,
// twice the region's logical size, and a region of the other output keeps its
// size.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { copyFileSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { imagePixels, openDrawnOverlays, pages, run, waitFor } from './desktopTools.mjs';
import { sleep } from './harness.mjs';
import { sessionPointer } from './waylandPointer.mjs';
import { desktops } from './waylandDesktops.mjs';
import { portalTurn } from './waylandTools.mjs';
import { sqlite } from './seedHistory.mjs';
import { withWaylandVelmora } from './waylandSession.mjs';
import { copyClosingTheEditor, isOverlay } from './waylandCaptureRoad.mjs';

// tests/wayland/sway.config
const FIRST_BACKGROUND = [0x2e, 0x7d, 0x5b];
const SECOND_BACKGROUND = [0x7d, 0x2e, 0x6b];
const SECOND = { name: 'HEADLESS-2', x: 1920, y: 0, width: 1280, height: 720, scale: 2 };
const FIRST = { name: 'HEADLESS-1', x: 0, y: 0, width: 1920, height: 1080, scale: 1 };
const CLIENT = [0xc0, 0x30, 0x30];
// On the scaled output, in the desktop's logical coordinates.
const CLIENT_RECT = { x: 2200, y: 100, width: 800, height: 500 };
// The region: its left half over the output's background, its right half over the client.
const FROM = [2000, 150];
const TO = [2400, 450];
// A region of the unscaled output, over its background alone.
const FIRST_FROM = [300, 300];
const FIRST_TO = [700, 600];

const near = (pixel, colour) => pixel.every((v, i) => Math.abs(v - colour[i]) <= 3);

// One output as the compositor shows it, in its own pixels.
async function outputShot(env, output, name) {
  const file = join(env.SHOTS, `${name}.png`);
  const shot = await run('grim', ['-o', output.name, file], env);
  assert.equal(shot.code, 0, shot.err);
  if (process.env.VELMORA_E2E_SHOT_DIR) {
    mkdirSync(process.env.VELMORA_E2E_SHOT_DIR, { recursive: true });
    copyFileSync(file, join(process.env.VELMORA_E2E_SHOT_DIR, `${name}.png`));
  }
  return imagePixels(readFileSync(file));
}

// The overlay pages, each with its size in CSS pixels and its device pixel ratio.
async function overlayPages(session) {
  const found = [];
  for (const page of (await pages(session)).filter(isOverlay)) {
    const switched = await session.call('POST', '/window', { handle: page.handle }).then(() => true, () => false);
    if (!switched) continue;
    const size = await session.execute('return [window.innerWidth, window.innerHeight, window.devicePixelRatio];').catch(() => null);
    if (size) found.push({ ...page, size });
  }
  return found;
}

// How many of the 4x4 pixels at each corner of an output's picture differ between two of them.
function cornersChanged(before, after) {
  const corners = [[0, 0], [before.width - 4, 0], [0, before.height - 4], [before.width - 4, before.height - 4]];
  return corners.map(([cx, cy]) => {
    let changed = 0;
    for (let y = cy; y < cy + 4; y += 1) for (let x = cx; x < cx + 4; x += 1) if (!near(before.at(x, y), after.at(x, y))) changed += 1;
    return changed > 0;
  });
}

test('on a scale-2 output beside a scale-1 one each overlay covers its output, and a dragged region is copied in the scaled output’s own pixels', async (t) => {
  await withWaylandVelmora(async (session, app) => {
    const shots = join(app.appEnv.HOME, '..', 'shots');
    mkdirSync(shots, { recursive: true });
    const env = { ...app.env, SHOTS: shots };
    await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
    const seat = await desktops.sway.start(app, env);
    const pointers = [];
    let client = null;
    try {
      // wayvnc's pointer of each output moves in that output's own pixels.
      for (const output of [FIRST, SECOND]) pointers.push(await sessionPointer(app.asUser, app.appEnv, app.appEnv.XDG_RUNTIME_DIR, output.name));
      assert.deepEqual([pointers[1].screen.width, pointers[1].screen.height], [SECOND.width * SECOND.scale, SECOND.height * SECOND.scale]);
      const dragOn = (output, pointer, from, to) =>
        pointer.drag(...[from, to].map(([x, y]) => [(x - output.x) * output.scale, (y - output.y) * output.scale]));

      const placed = await seat.placeClient(CLIENT, CLIENT_RECT);
      client = placed.client;
      const edge = (CLIENT_RECT.x - SECOND.x) * SECOND.scale;
      const edgeY = (FROM[1] + 100) * SECOND.scale;
      const before = await waitFor(async () => {
        const shot = await outputShot(env, SECOND, 'wayland-scaled-before');
        return near(shot.at(edge - 2, edgeY), SECOND_BACKGROUND) && near(shot.at(edge + 1, edgeY), CLIENT) ? shot : null;
      }, 'the client drawn where it was placed');
      const firstBefore = await outputShot(env, FIRST, 'wayland-scaled-first-before');

      const openOverlays = async () => {
        const release = await portalTurn();
        try {
          await openDrawnOverlays(session, app, 'velmora://capture/area', 2);
        } finally {
          await release();
        }
      };
      await openOverlays();
      await sleep(500);
      // One overlay on each output, of its output's logical size, the scaled
      // one drawn at twice its CSS pixels, and over every corner of both.
      const overlays = await overlayPages(session);
      assert.deepEqual(
        overlays.map((page) => page.size).sort((a, b) => a[0] - b[0]),
        [[SECOND.width, SECOND.height, 2], [FIRST.width, FIRST.height, 1]],
      );
      assert.deepEqual(cornersChanged(before, await outputShot(env, SECOND, 'wayland-scaled-overlay')), [true, true, true, true], 'the overlay covers the scaled output');
      assert.deepEqual(cornersChanged(firstBefore, await outputShot(env, FIRST, 'wayland-scaled-first-overlay')), [true, true, true, true], 'the overlay covers the other output');

      // The seat's pointer drags the region on the scaled output; its overlay
      // becomes the editor, which has the keyboard: Control+C copies the image.
      await dragOn(SECOND, pointers[1], FROM, TO);
      const editor = overlays.find((page) => page.size[0] === SECOND.width);
      await session.call('POST', '/window', { handle: editor.handle });
      await session.until(() => session.execute('return !!document.querySelector(".annotation-adjustment");'), 'the region in the editor');
      await sleep(300);
      await outputShot(env, SECOND, 'wayland-scaled-editor');
      // Control+C, as often as a key is lost, until the editor closes.
      const copyAndClose = async (what) => {
        await seat.tap('Shift_L');
        await copyClosingTheEditor(session, seat, what);
      };
      const pasted = async (what) => {
        const bytes = await waitFor(async () => {
          const answer = await run('wl-paste', ['--no-newline', '--type', 'image/png'], env, { binary: true });
          return answer.code === 0 && answer.out.length > 0 ? answer.out : null;
        }, what);
        return imagePixels(bytes);
      };
      await copyAndClose('the copy closes the editor');

      // The output's own pixels: twice the region's logical size, the
      // client's edge at twice its logical distance from the region's left.
      const image = await pasted('a PNG on the desktop clipboard');
      const [width, height] = [(TO[0] - FROM[0]) * SECOND.scale, (TO[1] - FROM[1]) * SECOND.scale];
      assert.deepEqual([image.width, image.height], [width, height], 'the region in the scaled output’s pixels');
      const split = (CLIENT_RECT.x - FROM[0]) * SECOND.scale;
      const samples = [[3, 3], [split - 1, height / 2], [split, height / 2], [width - 3, height - 3]];
      assert.deepEqual(
        samples.map(([x, y]) => near(image.at(x, y), x < split ? SECOND_BACKGROUND : CLIENT)),
        samples.map(() => true),
        `the background left of x=${split}, the client from there: ${samples.map(([x, y]) => image.at(x, y)).join(' ')}`,
      );
      const items = await waitFor(async () => {
        const listed = await sqlite(app.appEnv, "select kind || ' ' || width_pixels || 'x' || height_pixels from history_items");
        return listed.trim() || null;
      }, 'the capture in History');
      assert.equal(items, `screenshot ${width}x${height}`);

      // A region of the unscaled output keeps its own size and colour.
      await run('wl-copy', ['--clear'], env);
      await openOverlays();
      await sleep(300);
      await dragOn(FIRST, pointers[0], FIRST_FROM, FIRST_TO);
      const first = (await overlayPages(session)).find((page) => page.size[0] === FIRST.width);
      await session.call('POST', '/window', { handle: first.handle });
      await session.until(() => session.execute('return !!document.querySelector(".annotation-adjustment");'), 'the region of the first output in the editor');
      await sleep(300);
      await copyAndClose('the copy closes the editor of the first output');
      const unscaled = await pasted('the first output’s PNG on the desktop clipboard');
      assert.deepEqual([unscaled.width, unscaled.height], [FIRST_TO[0] - FIRST_FROM[0], FIRST_TO[1] - FIRST_FROM[1]]);
      const corners = [[0, 0], [unscaled.width - 1, 0], [0, unscaled.height - 1], [unscaled.width - 1, unscaled.height - 1]];
      assert.deepEqual(corners.map(([x, y]) => near(unscaled.at(x, y), FIRST_BACKGROUND)), corners.map(() => true), corners.map(([x, y]) => unscaled.at(x, y)).join(' '));
    } finally {
      for (const pointer of pointers) await pointer.close();
      await seat.close();
      await client?.stop();
    }
  }, (reason) => t.skip(reason), 'sway', { outputs: 2, scales: [1, 2] });
});
