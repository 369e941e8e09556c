// What the Wayland tests do on each desktop of tests/wayland, as a person's
// own means there would: the seat's pointer and keys, a test client placed on
// the output, a picture of the output, and the compositor's windows where it
// lists them. sway gives a pointer through wayvnc, keys through wtype,
// pictures through grim and its tree through swaymsg; GNOME gives the seat
// through mutter's remote desktop service and pictures through the Screenshot
// portal, and lists no windows to its clients.

import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join, resolve } from 'node:path';

import { background, imagePixels, run, waitFor } from './desktopTools.mjs';
import { sleep } from './harness.mjs';
import { gnomeSeat } from './gnomeSeat.mjs';
import { sessionPointer } from './waylandPointer.mjs';
import { portalTurn, screenshot, swayWindows } from './waylandTools.mjs';

const here = new URL('.', import.meta.url).pathname;
const portalScreenshot = resolve(here, '../wayland/portal-screenshot');
const CLIENT_TITLE = 'velmora-test-client';
const RECORDER_TITLE = 'velmora-click-recorder';
const clickRecorder = resolve(here, 'fixtures/click_recorder.py');

// wtype's names of the keys the tests press.
const WTYPE_MODIFIERS = { Control_L: 'ctrl', Shift_L: 'shift' };

// An X11 window of one colour, `rect` of the output, through Xwayland as a
// real session's X11 programs are. `geometry` asks the window manager for the
// position, which GNOME's keeps for the client area below its title bar.
function colourClient(app, colour, rect) {
  const [viewer, viewerArgs] = app.asUser(['/usr/bin/display', '-title', CLIENT_TITLE, '-size',
    `${rect.width}x${rect.height}`, '-geometry', `+${rect.x}+${rect.y}`, `xc:rgb(${colour.join(',')})`]);
  return background(viewer, viewerArgs, { ...app.appEnv, WAYLAND_DISPLAY: '' });
}

// An X11 window at `rect` that prints "press X Y" for each button press that
// reaches it (fixtures/click_recorder.py).
function recorderClient(app, rect) {
  const [python, args] = app.asUser(['/usr/bin/python3', clickRecorder, RECORDER_TITLE, ...[rect.x, rect.y, rect.width, rect.height].map(String)]);
  return background(python, args, { ...app.appEnv, WAYLAND_DISPLAY: '', GDK_BACKEND: 'x11' });
}

// How often sway is asked to place a client before a test gives up, and how
// long a placement must stay as asked to count.
const PLACE_ATTEMPTS = 5;
const HELD_MS = 1000;

const sameRect = (a, b) => !!a && !!b && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;

const sway = {
  name: 'sway',
  // Its portal asks nothing and keeps no grant.
  storesGrant: false,
  async start(app, env) {
    // Where sway's tree and the X server have the window of `title`.
    const where = async (title) => ({
      sway: (await swayWindows(env)).find((w) => w.name === title)?.rect ?? null,
      x11: await x11Rect(env, title),
    });
    const ask = async (title, command) => {
      const answer = await run('swaymsg', [`[title="^${title}$"] ${command}`], env);
      assert.equal(answer.code, 0, answer.err);
    };
    // Polls `where` until both hold `rect` and then keep it for HELD_MS;
    // answers true, or what was seen instead.
    const holds = async (title, rect) => {
      let since = null;
      let seen = null;
      for (const limit = Date.now() + 5000 + HELD_MS; Date.now() < limit; await sleep(100)) {
        seen = await where(title);
        if (!sameRect(seen.sway, rect) || !sameRect(seen.x11, rect)) {
          if (since !== null) return `left it: sway ${JSON.stringify(seen.sway)}, X ${JSON.stringify(seen.x11)}`;
          continue;
        }
        since ??= Date.now();
        if (Date.now() - since >= HELD_MS) return true;
      }
      return `never there: sway ${JSON.stringify(seen?.sway)}, X ${JSON.stringify(seen?.x11)}`;
    };
    // The window of `title` floated at `rect` exactly, above the tiled ones;
    // in the desktop's coordinates, wherever the focused workspace is (a
    // position alone is taken from the focused output's corner).
    // An X11 client answers its new size with a configure request, and sway
    // answers any request of a floating X11 window by centring it on the
    // output: a move asked before the client's request is undone, though
    // the output's last frame may show the window where it was asked until
    // something else is drawn. Sway tells the X server no move to a place its
    // own record already holds, so the same move asked again leaves the X
    // window centred: it is first moved where the X server has it. Each
    // placement that did not hold is reported.
    const floated = async (client, title, rect) => {
      await waitFor(async () => ((await swayWindows(env)).some((w) => w.name === title) ? true : null), title);
      const missed = [];
      for (let attempt = 0; attempt < PLACE_ATTEMPTS; attempt += 1) {
        const { x11 } = await where(title);
        if (attempt > 0 && x11) {
          await ask(title, `move absolute position ${x11.x} ${x11.y}`);
          await waitFor(async () => sameRect((await where(title)).sway, x11) || null, `${title} moved where the X server has it`, 50).catch(() => {});
        }
        await ask(title, `floating enable, resize set ${rect.width} ${rect.height}, move absolute position ${rect.x} ${rect.y}`);
        const held = await holds(title, rect);
        if (held === true) return client;
        missed.push(held);
        process.stderr.write(`${title} asked at ${JSON.stringify(rect)} (${attempt + 1} of ${PLACE_ATTEMPTS}) ${held}\n`);
      }
      throw new Error(`${title} never stayed at ${JSON.stringify(rect)}: ${missed.join('; ')}`);
    };
    const pointer = await sessionPointer(app.asUser, app.appEnv, app.appEnv.XDG_RUNTIME_DIR);
    return {
      pointer,
      // The first key of a session's first call is lost, so `tap` of a
      // harmless key goes first in the tests.
      tap: (key) => run('wtype', ['-k', key], env),
      async chord(modifier, key) {
        const name = WTYPE_MODIFIERS[modifier];
        await run('wtype', ['-M', name, '-k', key, '-m', name], env);
      },
      screenshot: (name) => screenshot(env, name),
      velmoraWindows: async () => (await swayWindows(env)).filter((w) => w.name.startsWith('Velmora')),
      freezeTurn: portalTurn,
      clientShadow: 0,
      editorClickThrough: true,
      // The client floated at `rect` exactly; answers its rect.
      async placeClient(colour, rect) {
        return { client: await floated(colourClient(app, colour, rect), CLIENT_TITLE, rect), rect };
      },
      async placeRecorder(rect) {
        return { client: await floated(recorderClient(app, rect), RECORDER_TITLE, rect), rect };
      },
      close: () => pointer.close(),
    };
  },
};

// The client window's area on the X server, which Xwayland keeps in the
// output's logical coordinates; null before the window is mapped.
async function x11Rect(env, title) {
  const found = await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], env);
  const id = found.out.trim().split('\n').filter(Boolean).at(-1);
  if (!id) return null;
  const info = (await run('xwininfo', ['-id', id], env)).out;
  const field = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)?.[1]);
  return { x: field('Absolute upper-left X'), y: field('Absolute upper-left Y'), width: field('Width'), height: field('Height') };
}

const gnome = {
  name: 'gnome',
  // tests/wayland/gnome-session puts the Screenshot grant in the permission store.
  storesGrant: true,
  async start(app, env) {
    // Where the window manager put the window of `title` once it has its size.
    const mapped = (title, rect) =>
      waitFor(async () => {
        const now = await x11Rect(env, title);
        return now && now.width === rect.width ? now : null;
      }, title);
    const seat = await gnomeSeat(app.asUser, app.appEnv);
    // The picture is moved where the session's user may write: its runtime folder.
    const shots = app.appEnv.XDG_RUNTIME_DIR;
    return {
      pointer: seat,
      tap: (key) => seat.key(key),
      chord: (modifier, key) => seat.chord(modifier, key),
      async screenshot(name) {
        const file = join(shots, `${name}.png`);
        const [program, args] = app.asUser([portalScreenshot, file]);
        const shot = await run(program, args, app.appEnv);
        assert.equal(shot.code, 0, shot.err);
        mkdirSync(env.SHOTS, { recursive: true });
        copyFileSync(file, join(env.SHOTS, `${name}.png`));
        if (process.env.VELMORA_E2E_SHOT_DIR) {
          mkdirSync(process.env.VELMORA_E2E_SHOT_DIR, { recursive: true });
          copyFileSync(file, join(process.env.VELMORA_E2E_SHOT_DIR, `gnome-${name}.png`));
        }
        const pixels = await imagePixels(readFileSync(file));
        rmSync(file, { force: true });
        return pixels;
      },
      // GNOME tells its clients nothing of the other windows.
      velmoraWindows: null,
      freezeTurn: async () => async () => {},
      // Mutter's shadow around a decorated X11 window.
      clientShadow: 40,
      // Not yet: on GNOME a press beside the editor's parts does not reach the
      // window below, though the editor sets its surface's input region.
      editorClickThrough: false,
      // The window manager keeps the client's position below its title bar;
      // answers where the client is.
      async placeClient(colour, rect) {
        const client = colourClient(app, colour, rect);
        return { client, rect: await mapped(CLIENT_TITLE, rect) };
      },
      async placeRecorder(rect) {
        const client = recorderClient(app, rect);
        return { client, rect: await mapped(RECORDER_TITLE, rect) };
      },
      close: () => seat.close(),
    };
  },
};

export const desktops = { sway, gnome };
