// What the recording tests of the Wayland desktops share: the set-up that
// records the screen alone (the beds have no sound server), what an MP4
// shows of a test client that changes colour, and that its first frames hold
// nothing of the overlay the region was chosen on.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';

import { background, invoke, openDrawnOverlays, pages, run, waitFor } from './desktopTools.mjs';
import { sqlite } from './seedHistory.mjs';

const here = new URL('.', import.meta.url).pathname;

const rgb = (hex) => [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16));
const near = (pixel, colour) => pixel.every((v, i) => Math.abs(v - colour[i]) <= 24);

// The frames of `path` as raw RGB bytes, `pace` (ffmpeg's options) choosing which.
async function rgbFrames(path, env, pace) {
  const frames = await run('ffmpeg', ['-nostdin', '-v', 'error', '-i', path, ...pace, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], env, { binary: true });
  assert.equal(frames.code, 0, frames.err);
  return frames.out;
}

/**
 * The colour at the centre of each frame of `path`, four a second, runs of
 * one folded: one of `colours` (hex, as the client paints them) or "other
 * R,G,B" for anything else.
 */
export async function coloursOf(path, env, colours) {
  const frames = await rgbFrames(path, env, ['-vf', 'fps=4:round=down,crop=8:8:(iw-8)/2:(ih-8)/2']);
  const seen = [];
  for (let at = 0; at + 192 <= frames.length; at += 192) {
    const pixel = [frames[at + 108], frames[at + 109], frames[at + 110]];
    const colour = colours.find((hex) => near(pixel, rgb(hex))) ?? `other ${pixel.join(',')}`;
    if (seen.at(-1) !== colour) seen.push(colour);
  }
  return seen;
}

/**
 * The set-up of a recording test in a Wayland session: the coordinator
 * ready, the recordings taking the screen alone (the beds have no sound
 * server, so system audio and the microphone are off), and a fullscreen
 * client turning through `colours` (hex) twice a second
 * (tests/wayland/colour_client.py). Answers `{ env, client }`: the tools'
 * variables with SHOTS, where screenshots go, and the client's process.
 */
export async function startRecordingTest(session, app, colours) {
  const shots = join(app.appEnv.HOME, '..', 'shots');
  mkdirSync(shots, { recursive: true });
  const env = { ...app.env, SHOTS: shots };
  await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
  const current = await invoke(session, 'get_app_settings');
  assert.ok(current.ok, JSON.stringify(current));
  const quiet = { ...current.value, recording: { ...current.value.recording, systemAudio: false, microphone: false } };
  const saved = await invoke(session, 'save_app_settings', { settings: quiet });
  assert.ok(saved.ok, JSON.stringify(saved));
  const [program, args] = app.asUser(['/usr/bin/python3', resolve(here, '../wayland/colour_client.py'), colours.join(','), '500']);
  const client = background(program, args, { ...app.appEnv, GDK_BACKEND: 'wayland' });
  return { env, client };
}

/**
 * Checks a completed recording `result` of a region `size` ([width, height])
 * over a client that turns through `colours` twice a second for `recordedMs`
 * (at least one change a second is asked for): its screen track has the
 * region's size and lasts the time recorded, its frames show the client's
 * colours in turn, and it is in History. A frozen stream, or one of the
 * desktop behind the client, shows one colour or none of the client's.
 */
export async function checkRecordedChange(result, app, env, { colours, size, recordedMs }) {
  const screen = result.tracks.find((track) => track.id === 'screen');
  assert.ok(screen, JSON.stringify(result.tracks));
  assert.deepEqual([screen.widthPixels, screen.heightPixels], size);
  const probed = await run('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', screen.path], env);
  assert.ok(Number(probed.out.trim()) >= (recordedMs - 500) / 1000, `the screen track lasts ${probed.out}`);
  const seen = await coloursOf(screen.path, env, colours);
  assert.ok(seen.length >= Math.floor(recordedMs / 1000) + 1, `the frames' colours: ${seen.join(' ')}`);
  assert.ok(seen.every((colour) => colours.includes(colour)), `the frames' colours: ${seen.join(' ')}`);
  const items = await waitFor(async () => {
    const listed = await sqlite(app.appEnv, "select kind || ' ' || mime_type || ' ' || width_pixels || 'x' || height_pixels from history_items");
    return listed.trim() || null;
  }, 'the recording in History');
  assert.match(items, new RegExp(`^recording video/mp4 ${size[0]}x${size[1]}$`, 'm'));
}

// Runs the record command as a desktop shortcut would and waits until the
// overlays of `outputs` outputs are drawn, asking again after a withdrawn
// start (openDrawnOverlays); the driver is left on the last overlay's page.
export const openRecordOverlay = (session, app, outputs = 1) => openDrawnOverlays(session, app, 'velmora://record/area', outputs);

// The selection's own colours on the overlay page that shows it: its
// border and its resize handles' fill; null while no page shows one.
export async function selectionColours(session) {
  for (const overlay of (await pages(session)).filter((page) => page.label.startsWith('capture-'))) {
    await session.call('POST', '/window', { handle: overlay.handle });
    const colours = await session.execute(
      `const box = document.querySelector('.capture-selection');
       const handle = document.querySelector('.resize-handle');
       if (!box || !handle) return null;
       const rgb = (css) => css.match(/[0-9.]+/g).slice(0, 3).map(Number);
       return { border: rgb(getComputedStyle(box).borderTopColor), handle: rgb(getComputedStyle(handle).backgroundColor) };`,
    );
    if (colours) return colours;
  }
  return null;
}

// How many pixels of each frame are of one of `colours`: four frames a
// second, or with `firstSeconds` every frame the file holds up to then;
// with `edgeBand` only those within that many pixels of the frame's edges.
export async function pixelsOf(path, [width, height], colours, env, { firstSeconds = null, edgeBand = null } = {}) {
  const pace = firstSeconds === null ? ['-vf', 'fps=4:round=down'] : ['-t', String(firstSeconds), '-fps_mode', 'passthrough'];
  const frames = await rgbFrames(path, env, pace);
  const size = width * height * 3;
  const inBand = (x, y) => edgeBand === null || Math.min(x, y, width - 1 - x, height - 1 - y) < edgeBand;
  const counts = [];
  for (let at = 0; at + size <= frames.length; at += size) {
    let count = 0;
    for (let i = at; i < at + size; i += 3) {
      const n = (i - at) / 3;
      if (!inBand(n % width, Math.floor(n / width))) continue;
      const pixel = [frames[i], frames[i + 1], frames[i + 2]];
      if (colours.some((colour) => pixel.every((v, k) => Math.abs(v - colour[k]) <= 10))) count += 1;
    }
    counts.push(count);
  }
  return counts;
}

// The overlay the region was chosen on is gone before the first frame of the
// screen track: not one frame of the first half second, at full rate, holds
// the selection's border or its handles (`selectionColours`) at the edges of
// the region, where they would be: the handles reach 5 px into it (10 at
// scale 2). Inside, a pointer drawn into the frames has white pixels of its
// own.
export async function checkSelectionOutOfFirstFrames(screen, { border, handle }, env) {
  const first = await pixelsOf(screen.path, [screen.widthPixels, screen.heightPixels], [border, handle], env, { firstSeconds: 0.5, edgeBand: 12 });
  assert.ok(first.length >= 2, `${first.length} frames in the first half second`);
  assert.ok(first.every((count) => count === 0), `pixels of the selection in the first frames: ${first.join(' ')}`);
}

// Where the pointer is drawn in each frame of `path`, four frames a second:
// the box around the frame's near-black pixels (the pointer's body, over a
// client that is never dark), or null where there are none.
export async function darkBoxesOf(path, [width, height], env) {
  const frames = await rgbFrames(path, env, ['-vf', 'fps=4:round=down']);
  const size = width * height * 3;
  const boxes = [];
  for (let at = 0; at + size <= frames.length; at += size) {
    let box = null;
    for (let y = 0; y < height; y += 1)
      for (let x = 0; x < width; x += 1) {
        const i = at + (y * width + x) * 3;
        if (frames[i] > 48 || frames[i + 1] > 48 || frames[i + 2] > 48) continue;
        box = box ? [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)] : [x, y, x, y];
      }
    boxes.push(box);
  }
  return boxes;
}

// The cursor modes the session's ScreenCast portal offers (AvailableCursorModes: 1 hidden, 2 embedded, 4 metadata).
export async function cursorModes(app) {
  const [program, args] = app.asUser([
    'gdbus', 'call', '--session', '--dest', 'org.freedesktop.portal.Desktop', '--object-path', '/org/freedesktop/portal/desktop',
    '--method', 'org.freedesktop.DBus.Properties.Get', 'org.freedesktop.portal.ScreenCast', 'AvailableCursorModes',
  ]);
  const answer = await run(program, args, app.appEnv);
  assert.equal(answer.code, 0, answer.err);
  const modes = /uint32 (\d+)/.exec(answer.out);
  assert.ok(modes, answer.out);
  return Number(modes[1]);
}

// The interaction events a recording kept beside its screen track. A
// recording that asked for the pointer has the file, empty or not.
export function interactionEvents(screen) {
  const journal = join(dirname(screen.path), 'interaction-events.jsonl');
  assert.ok(existsSync(journal), `no ${journal}`);
  const text = readFileSync(journal, 'utf8').trim();
  return text ? text.split('\n').map((line) => JSON.parse(line)) : [];
}
