// In a sway session, whose compositor offers data-control, what Velmora copies
// stays on the clipboard after it quits: wl-copy's background process serves
// it. A text (the loupe's colour, Control+C over the selecting overlay) and an
// image (a dragged region, Control+C in its editor) are each copied with the
// seat's own input, Velmora is quit from its tray menu through the session's
// StatusNotifier host (tests/e2e/trayHost.mjs), as a person quits it, and a
// Wayland client then pastes the same bytes.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';

import { imagePixels, openDrawnOverlays, pages, run, textOf, waitFor } from './desktopTools.mjs';
import { sleep } from './harness.mjs';
import { desktops } from './waylandDesktops.mjs';
import { startTrayHost } from './trayHost.mjs';
import { withWaylandVelmora } from './waylandSession.mjs';
import { copyClosingTheEditor, isOverlay } from './waylandCaptureRoad.mjs';

const BACKGROUND = [0x2e, 0x7d, 0x5b]; // tests/wayland/sway.config
const FROM = [600, 300];
const TO = [900, 500];
const hex = (colour) => `#${colour.map((v) => v.toString(16).padStart(2, '0')).join('')}`;

// Quit in the tray's menu: the orderly exit with its pools joined, status 0,
// and no signal. The 20 s is a hang guard.
async function quit(app, host) {
  app.ending();
  assert.deepEqual(await host.click('Quit Velmora'), { clicked: 'Quit Velmora' });
  let timer;
  const late = new Promise((done) => {
    timer = setTimeout(() => done('still running'), 20_000);
  });
  const ended = await Promise.race([app.exited(), late]);
  clearTimeout(timer);
  assert.equal(ended, 0, `velmora after the tray's Quit: ${ended}\n${app.log()}`);
  assert.equal(app.linesMatching(/ exit-signal /), 0, app.log());
}

const paste = (env, type) => run('wl-paste', ['--no-newline', '--type', type], env, { binary: true });

async function pasted(env, type) {
  return waitFor(async () => {
    const read = await paste(env, type);
    return read.code === 0 && read.out.length > 0 ? read.out : null;
  }, `${type} on the clipboard`);
}

// The selecting overlay over the output, with the seat's keyboard: the first
// key of a session's first call may be lost, so a harmless one goes first.
async function openOverlay(session, app, seat) {
  const release = await seat.freezeTurn();
  try {
    await openDrawnOverlays(session, app, 'velmora://capture/area');
  } finally {
    await release();
  }
  await seat.tap('Shift_L');
}

const copies = [
  {
    what: 'the loupe\'s colour as text',
    type: 'text/plain;charset=utf-8',
    async copy(session, app, seat) {
      await openOverlay(session, app, seat);
      // The seat's first motion may come before the overlay reads the pointer: moved again until the loupe follows.
      let where = null;
      await waitFor(async () => {
        await seat.pointer.move(300, 700);
        await sleep(200);
        return (where = await textOf(session, '.capture-pixel-loupe__coordinate')) === '300, 700';
      }, 'the loupe at 300, 700', 50).catch((error) => {
        throw new Error(`${error.message}: ${where}`);
      });
      await seat.chord('Control_L', 'c');
      const text = (await pasted(app.env, 'text/plain;charset=utf-8')).toString();
      assert.equal(text.toLowerCase(), hex(BACKGROUND));
      await waitFor(async () => {
        await seat.tap('Escape');
        await sleep(300);
        return !(await pages(session)).some(isOverlay);
      }, 'Escape ends the capture', 20);
    },
    check(bytes) {
      assert.equal(bytes.toString().toLowerCase(), hex(BACKGROUND));
    },
  },
  {
    what: 'a captured region as PNG',
    type: 'image/png',
    async copy(session, app, seat) {
      await openOverlay(session, app, seat);
      await seat.pointer.drag(FROM, TO);
      await session.until(() => session.execute('return !!document.querySelector(".annotation-adjustment");'), 'the region in the editor');
      await copyClosingTheEditor(session, seat);
    },
    async check(bytes) {
      const image = await imagePixels(bytes);
      assert.deepEqual([image.width, image.height], [TO[0] - FROM[0], TO[1] - FROM[1]]);
      assert.deepEqual(image.at(10, 10).slice(0, 3), BACKGROUND);
    },
  },
];

for (const { what, type, copy, check } of copies) {
  test(`in a sway session ${what} stays on the clipboard after Velmora quits`, async (t) => {
    let host = null;
    await withWaylandVelmora(
      async (session, app) => {
        const item = await host.next('the tray item registered');
        assert.equal(item.item?.Id, 'velmora-tray', JSON.stringify(item));
        await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
        const seat = await desktops.sway.start(app, { ...app.env, SHOTS: join(app.appEnv.HOME, '..', 'shots') });
        try {
          await copy(session, app, seat);
        } finally {
          await seat.close();
        }
        const before = await pasted(app.env, type);
        await check(before);
        await quit(app, host);
        // Velmora is gone; the compositor still runs.
        const after = await paste(app.env, type);
        assert.equal(after.code, 0, `nothing to paste: ${after.err}`);
        assert.ok(after.out.equals(before), `the same ${after.out.length} bytes as the ${before.length} copied`);
        await check(after.out);
        assert.equal(app.linesMatching(/ clipboard-owner owner=wl-copy data_control=yes /), 1, app.log());
      },
      (reason) => t.skip(reason),
      'sway',
      {
        // The desktop's status bar, there before velmora starts.
        async before({ appEnv, asUser }) {
          host = startTrayHost(appEnv, { asUser });
          try {
            assert.deepEqual(await host.next('owning its name'), { ready: true });
          } catch (error) {
            await host.stop();
            throw error;
          }
          return host.stop;
        },
      },
    );
  });
}
