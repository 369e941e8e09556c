// The recording road in a Wayland session, with the session's own input: the
// record command a desktop shortcut runs opens the overlays on the frozen
// screen, the seat's pointer drags a region over a test client that changes
// colour twice a second, Enter starts the recording, which streams through
// the desktop's ScreenCast portal, and the control bar's stop button, clicked
// with the pointer, ends it after five seconds. The MP4 shows both colours in
// turn, and the recording is in History. A second recording starts from the
// grant the first one kept, so the desktop asks nothing.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';

import { background, invoke, pages, recordingStatus, run, switchTo, untilRecordingPhase, waitFor } from './desktopTools.mjs';
import { sleep } from './harness.mjs';
import { sqlite } from './seedHistory.mjs';
import { withWaylandVelmora } from './waylandSession.mjs';
import { sessionPointer } from './waylandPointer.mjs';
import { portalTurn, screenshot, swayWindows } from './waylandTools.mjs';

const here = new URL('.', import.meta.url).pathname;
const COLOURS = ['c03030', '3050c0'];
const CLIENT_RECT = { x: 700, y: 200, width: 800, height: 600 };
// The region, inside the client.
const FROM = [800, 300];
const TO = [1200, 600];
const RECORDED_MS = 5000;

const isOverlay = (page) => page.label.startsWith('capture-');
const inPage = (session, script) => session.execute(script);
const rgb = (hex) => [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16));
const near = (pixel, colour) => pixel.every((v, i) => Math.abs(v - colour[i]) <= 24);

// The command, the overlays of every output, a drag from `from` to `to` and
// Enter: the recording starts, or fails. `pointerAt(x, y)` answers the pointer
// of the output at a point of the desktop and the point in that output's pixels.
async function startRegion(session, app, env, pointerAt, { from = FROM, to = TO, outputs = 1 } = {}) {
  const release = await portalTurn();
  try {
    assert.equal(await app.launch(['velmora://record/area']), 0);
    await session.until(async () => {
      let ready = 0;
      for (const overlay of (await pages(session)).filter(isOverlay)) {
        await session.call('POST', '/window', { handle: overlay.handle });
        if (await inPage(session, 'return !!document.querySelector(".capture-overlay__surface");')) ready += 1;
      }
      return ready >= outputs || null;
    }, 'the overlay surfaces');
  } finally {
    await release();
  }
  await sleep(300);
  const start = pointerAt(...from);
  // The pointer enters the output's overlay before it presses there.
  await start.pointer.move(...start.at);
  await sleep(500);
  await start.pointer.drag(start.at, pointerAt(...to).at);
  await sleep(300);
  await screenshot(env, 'wayland-recording-region');
  // The first key of a session's first call is lost: a harmless one goes first.
  await run('wtype', ['-k', 'Shift_L'], env);
  await run('wtype', ['-k', 'Return'], env);
}

// One recording by the session's input: startRegion, five seconds (spent by
// `during`), the stop button. Answers the completed result.
async function recordRegion(session, app, env, pointerAt, { during = () => sleep(RECORDED_MS), ...options } = {}) {
  await startRegion(session, app, env, pointerAt, options);
  await switchTo(session, (page) => page.label === 'recording-control', 'the control bar page');
  await untilRecordingPhase(session, 'recording');
  await during();

  // The bar is a window of the compositor: its place on the output and the
  // stop button's place in it give where the pointer clicks.
  const bar = await waitFor(
    async () => (await swayWindows(env)).find((w) => w.name === 'Velmora Recording') ?? null,
    'the control bar on the output',
  );
  const [x, y] = await waitFor(
    () =>
      inPage(
        session,
        `const r = document.querySelector('.recording-bar__button--stop:not(:disabled)')?.getBoundingClientRect();
         return r ? [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)] : null;`,
      ),
    'the stop button',
  );
  const stop = pointerAt(bar.rect.x + x, bar.rect.y + y);
  await stop.pointer.click(...stop.at);
  const completed = await untilRecordingPhase(session, 'completed');
  return completed.result;
}

// The colour at the centre of each frame, four a second, runs of one folded.
async function coloursOf(path, env) {
  const frames = await run(
    'ffmpeg',
    ['-nostdin', '-v', 'error', '-i', path, '-vf', 'fps=4:round=down,crop=8:8:(iw-8)/2:(ih-8)/2', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
    env,
    { binary: true },
  );
  assert.equal(frames.code, 0, frames.err);
  const seen = [];
  for (let at = 0; at + 192 <= frames.out.length; at += 192) {
    const pixel = [frames.out[at + 108], frames.out[at + 109], frames.out[at + 110]];
    const colour = COLOURS.find((hex) => near(pixel, rgb(hex))) ?? `other ${pixel.join(',')}`;
    if (seen.at(-1) !== colour) seen.push(colour);
  }
  return seen;
}

// The tools' environment with a folder for screenshots, once the coordinator
// is up and its recordings take the screen alone (the bed has no sound server).
async function quietRecordings(session, app) {
  const shots = join(app.appEnv.HOME, '..', 'shots');
  mkdirSync(shots, { recursive: true });
  await session.until(() => inPage(session, 'return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
  const current = await invoke(session, 'get_app_settings');
  assert.ok(current.ok, JSON.stringify(current));
  const quiet = { ...current.value, recording: { ...current.value.recording, systemAudio: false, microphone: false } };
  const saved = await invoke(session, 'save_app_settings', { settings: quiet });
  assert.ok(saved.ok, JSON.stringify(saved));
  return { ...app.env, SHOTS: shots };
}

// The changing test client, started as the session's user.
async function colourClient(app, env) {
  const [program, args] = app.asUser(['/usr/bin/python3', resolve(here, '../wayland/colour_client.py'), COLOURS.join(','), '500']);
  const client = background(program, args, { ...app.appEnv, GDK_BACKEND: 'wayland' });
  await waitFor(async () => client.output.includes('shown') && (await swayWindows(env)).some((w) => w.name === 'velmora-colour-client'), 'the test client');
  return client;
}

// Puts the client at `rect` of the desktop, on `output` where given.
async function placeClient(env, rect, output = null) {
  const onto = output ? `move to output ${output}, ` : '';
  const placed = await run('swaymsg', [
    `[title="velmora-colour-client"] fullscreen disable, floating enable, ${onto}resize set ${rect.width} ${rect.height}, move absolute position ${rect.x} ${rect.y}`,
  ], env);
  assert.equal(placed.code, 0, placed.err);
}

// How many times the chooser, the bed's stand-in for the person, was asked.
function askedOf(app) {
  const file = join(app.sessionDir, 'shared/screencast-asked');
  return () => (existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean).length : 0);
}

// The screen track of a completed recording, `width` x `height` and about five
// seconds long, whose frames show the client's colours in turn: a frozen
// stream, or one of another output's background, shows one colour or none of
// the client's.
async function assertClientRecorded(result, env, width, height) {
  const screen = result.tracks.find((track) => track.id === 'screen');
  assert.ok(screen, JSON.stringify(result.tracks));
  assert.deepEqual([screen.widthPixels, screen.heightPixels], [width, height]);
  const probed = await run('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', screen.path], env);
  assert.ok(Number(probed.out.trim()) >= (RECORDED_MS - 500) / 1000, `the screen track lasts ${probed.out}`);
  // Ten turns of the client in five seconds.
  const seen = await coloursOf(screen.path, env);
  assert.ok(seen.length >= 6, `the frames' colours: ${seen.join(' ')}`);
  assert.ok(seen.every((colour) => COLOURS.includes(colour)), `the frames' colours: ${seen.join(' ')}`);
}

test('in a Wayland session a recorded region of a changing client shows the change, and the second recording asks nothing', async (t) => {
  await withWaylandVelmora(async (session, app) => {
    const env = await quietRecordings(session, app);
    const client = await colourClient(app, env);
    let pointer = null;
    try {
      await placeClient(env, CLIENT_RECT);
      pointer = await sessionPointer(app.asUser, app.appEnv, app.appEnv.XDG_RUNTIME_DIR);

      const grant = join(app.appEnv.HOME, '.local/state/velmora/screencast-grant');
      const asked = askedOf(app);
      const pointerAt = (x, y) => ({ pointer, at: [x, y] });
      const first = await recordRegion(session, app, env, pointerAt);
      await assertClientRecorded(first, env, TO[0] - FROM[0], TO[1] - FROM[1]);

      const items = await waitFor(async () => {
        const listed = await sqlite(app.appEnv, "select kind || ' ' || mime_type || ' ' || width_pixels || 'x' || height_pixels from history_items");
        return listed.trim() || null;
      }, 'the recording in History');
      assert.match(items, /^recording video\/mp4 400x300$/m);

      // The first recording asked once and kept the grant; the second hands
      // it back and asks nothing.
      assert.equal(asked(), 1);
      assert.ok(existsSync(grant), 'no screen grant was kept');
      const second = await recordRegion(session, app, env, pointerAt);
      assert.ok(second.tracks.some((track) => track.id === 'screen'));
      assert.equal(asked(), 1, 'the second recording asked again');
    } finally {
      await pointer?.close();
      await client.stop();
    }
  }, (reason) => t.skip(reason));
});

// The cursor modes the session's ScreenCast portal offers (AvailableCursorModes: 1 hidden, 2 embedded, 4 metadata).
async function cursorModes(app) {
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

test('in a Wayland session a recording keeps the pointer the screen sharing describes, and no clicks or keys', async (t) => {
  await withWaylandVelmora(async (session, app) => {
    const env = { ...app.env, SHOTS: join(app.appEnv.HOME, '..', 'shots') };
    mkdirSync(env.SHOTS, { recursive: true });
    await session.until(() => inPage(session, 'return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
    // Set-up: settings an X11 session saved, asking for the pointer, clicks and shortcut badges.
    const current = await invoke(session, 'get_app_settings');
    assert.ok(current.ok, JSON.stringify(current));
    const recording = {
      ...current.value.recording, systemAudio: false, microphone: false, showsCursor: true, cursorFollow: true,
      showMouseClicks: true, recordKeyboardShortcuts: true,
    };
    const saved = await invoke(session, 'save_app_settings', { settings: { ...current.value, recording } });
    assert.ok(saved.ok, JSON.stringify(saved));
    const metadata = ((await cursorModes(app)) & 4) !== 0;
    t.diagnostic(`the bed's ScreenCast portal ${metadata ? 'offers' : 'offers no'} cursor metadata`);
    const pointer = await sessionPointer(app.asUser, app.appEnv, app.appEnv.XDG_RUNTIME_DIR);
    // Where the pointer rests during the recording, in output pixels, inside the region.
    const stops = [[900, 350], [1100, 500], [850, 550]];
    try {
      const during = async () => {
        for (const [x, y] of stops) {
          await pointer.move(x, y);
          await sleep(800);
          await pointer.click(x, y);
          await run('wtype', ['-M', 'ctrl', '-M', 'shift', '-k', 'k', '-m', 'shift', '-m', 'ctrl'], env);
          await sleep(800);
        }
        await sleep(RECORDED_MS - stops.length * 1600);
      };
      const result = await recordRegion(session, app, env, (x, y) => ({ pointer, at: [x, y] }), { during });
      const screen = result.tracks.find((track) => track.id === 'screen');
      assert.ok(screen, JSON.stringify(result.tracks));
      // The pointer was asked for, so the session folder has its interaction events, empty or not.
      const journal = join(dirname(screen.path), 'interaction-events.jsonl');
      assert.ok(existsSync(journal), `no ${journal}`);
      const text = readFileSync(journal, 'utf8').trim();
      const events = text ? text.split('\n').map((line) => JSON.parse(line)) : [];
      // Neither clicks nor keys of another program reach a Wayland client.
      assert.deepEqual(events.filter((e) => e.kind !== 'cursor'), []);
      const cursors = events.filter((e) => e.kind === 'cursor');
      if (!metadata) {
        // Without cursor metadata the recording goes on without positions.
        assert.deepEqual(cursors, []);
        return;
      }
      const width = TO[0] - FROM[0];
      const height = TO[1] - FROM[1];
      const at = cursors.map((e) => [Math.round(FROM[0] + e.x * width), Math.round(FROM[1] + e.y * height)]);
      for (const [x, y] of stops)
        assert.ok(at.some(([ex, ey]) => Math.abs(ex - x) <= 2 && Math.abs(ey - y) <= 2), `no cursor at ${x},${y}: ${JSON.stringify(at)}`);
    } finally {
      await pointer.close();
    }
  }, (reason) => t.skip(reason));
});

// Two outputs (tests/wayland/sway.config): HEADLESS-1, 1920x1080 at the
// origin, and HEADLESS-2, 1280x720 to its right, each of its own background
// colour. The client sits on one; the other output's stream, cut where the
// region is, shows its background instead of the client's colours.
const SECOND_X = 1920;
const SECOND_CLIENT = { x: 2100, y: 60, width: 800, height: 600 };
const SECOND_FROM = [2200, 110];
const SECOND_TO = [2600, 410];

test('with two outputs a region on the second records that output; a grant of the other output is asked again, and the wrong output chosen is refused', async (t) => {
  await withWaylandVelmora(async (session, app) => {
    const env = await quietRecordings(session, app);
    const client = await colourClient(app, env);
    const pointers = [];
    // The person's choice in the desktop's share dialog.
    const choose = (output) => writeFileSync(join(app.sessionDir, 'shared/screencast-output'), `${output}\n`, { mode: 0o644 });
    try {
      await placeClient(env, SECOND_CLIENT, 'HEADLESS-2');
      for (const output of ['HEADLESS-1', 'HEADLESS-2']) pointers.push(await sessionPointer(app.asUser, app.appEnv, app.appEnv.XDG_RUNTIME_DIR, output));
      const pointerAt = (x, y) => (x >= SECOND_X ? { pointer: pointers[1], at: [x - SECOND_X, y] } : { pointer: pointers[0], at: [x, y] });
      const asked = askedOf(app);

      choose('HEADLESS-2');
      const second = await recordRegion(session, app, env, pointerAt, { from: SECOND_FROM, to: SECOND_TO, outputs: 2 });
      await assertClientRecorded(second, env, SECOND_TO[0] - SECOND_FROM[0], SECOND_TO[1] - SECOND_FROM[1]);
      assert.equal(asked(), 1);

      // The kept grant is the second output's: a region on the first asks
      // again, and the person's new choice is recorded.
      await placeClient(env, CLIENT_RECT, 'HEADLESS-1');
      choose('HEADLESS-1');
      const first = await recordRegion(session, app, env, pointerAt, { outputs: 2 });
      await assertClientRecorded(first, env, TO[0] - FROM[0], TO[1] - FROM[1]);
      assert.equal(asked(), 2, 'a grant of the other output was not asked again');

      // The person shares the first output for a region on the second: the
      // recording does not start, and its error says which screen to choose.
      await startRegion(session, app, env, pointerAt, { from: SECOND_FROM, to: SECOND_TO, outputs: 2 });
      await switchTo(session, (page) => page.label === 'recording-control', 'the control bar page');
      const failed = await waitFor(async () => {
        const now = await recordingStatus(session);
        return now?.phase === 'failed' ? now : null;
      }, 'the recording refused', 1200);
      assert.match(JSON.stringify(failed.error), /recorded area is on the 1280x720 screen at 1920,0/);
      assert.equal(asked(), 3, 'the restored first output was not asked again before the refusal');
    } finally {
      for (const pointer of pointers) await pointer.close();
      await client.stop();
    }
  }, (reason) => t.skip(reason), 'sway', { outputs: 2 });
});
