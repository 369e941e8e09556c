// A full-display recording in the real app on a 1920x1080 screen with a
// wallpaper, once under openbox alone and once with picom (the wallpaper named
// on the root only there): with the mouse on the control bar (its tooltips
// shown) and the recording paused and resumed twice from the bar, no frame
// shows the bar, its tooltips or the ring; where they lie every frame, the
// first among them, holds the desktop of a screenshot taken before they were
// shown. Pointer events over the bar are
// left out of the interaction events, so auto focus never zooms onto it.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { sleep, windowInfo, windowsNamed, withVelmora } from './harness.mjs';
import {
  LIVE_RECORDING_PHASES,
  RECORDING_SETTINGS,
  closeOverlaysFromPage,
  invoke,
  openOverlayPage,
  overlayHandles,
  run,
  recordingStatus,
  switchTo,
  untilRecordingPhase,
  waitFor,
  xdotool,
} from './desktopTools.mjs';

const BAR = 'Velmora Recording';
const SCREEN = { width: 1920, height: 1080 };
// The bar's corner of the screen, with room above it for its tooltips, and the
// screen's edges, where a ring around the display lies.
const REGIONS = [
  { name: 'bar and tooltips', x: 1376, y: 896, width: 544, height: 184 },
  { name: 'top edge', x: 0, y: 0, width: 1920, height: 16 },
  { name: 'left edge', x: 0, y: 0, width: 16, height: 1080 },
];
const BLOCK = 8;

async function mappedWindows(env, name) {
  const found = [];
  for (const id of await windowsNamed(env, name)) {
    const info = await windowInfo(env, id);
    if (info.mapState === 'IsViewable') found.push({ id, ...info });
  }
  return found;
}

// The mapped tooltip windows: GTK types its tooltips for the window manager,
// and they are children of the root (override-redirect, never framed).
async function shownTooltips(env) {
  const { out } = await run('xwininfo', ['-root', '-children'], env);
  const found = [];
  for (const [, id] of out.matchAll(/^\s+(0x[0-9a-f]+) /gm)) {
    const { out: type } = await run('xprop', ['-id', id, '_NET_WM_WINDOW_TYPE'], env);
    if (!type.includes('_NET_WM_WINDOW_TYPE_TOOLTIP')) continue;
    const info = await windowInfo(env, id);
    if (info.mapState === 'IsViewable') found.push({ id, ...info });
  }
  return found;
}

// How long each state the frames must not show is recorded: two frames at
// least of the four a second that are compared.
const HOLD_MS = 750;

// The mean of each BLOCK x BLOCK block of each channel of an RGB region, so
// that the encoder's noise on fine patterns counts for little.
function blockMeans(rgb, width, height) {
  const columns = Math.floor(width / BLOCK);
  const rows = Math.floor(height / BLOCK);
  const means = new Float64Array(columns * rows * 3);
  for (let y = 0; y < rows * BLOCK; y += 1)
    for (let x = 0; x < columns * BLOCK; x += 1)
      for (let c = 0; c < 3; c += 1)
        means[((Math.floor(y / BLOCK) * columns + Math.floor(x / BLOCK)) * 3) + c] += rgb[(y * width + x) * 3 + c];
  return means.map((sum) => sum / (BLOCK * BLOCK));
}

// The largest difference of a block mean between a frame and the screenshot.
function largestDifference(frame, reference) {
  let largest = 0;
  for (let i = 0; i < frame.length; i += 1) largest = Math.max(largest, Math.abs(frame[i] - reference[i]));
  return largest;
}

async function rawRegion(program, args, env) {
  const { code, out, err } = await run(program, args, env, { binary: true });
  assert.equal(code, 0, `${program}: ${err}`);
  return out;
}

const crop = (r) => `crop=${r.width}:${r.height}:${r.x}:${r.y}`;

async function recordFullDisplay(session, app, folder) {
  await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the first window');
  // The desktop as it is before any window of a recording shows.
  await waitFor(async () => (await mappedWindows(app.env, 'Velmora')).length > 0, 'the coordinator is shown');
  const screenshot = join(folder, 'desktop.png');
  assert.equal((await run('import', ['-window', 'root', screenshot], app.env)).code, 0);

  await openOverlayPage(session, app, 'velmora://record/area');
  const displayId = new URL(await session.url()).searchParams.get('displayId');
  const settings = { ...RECORDING_SETTINGS, showsCursor: false, cursorFollow: true };
  const request = { kind: 'display', displayId, rectPoints: { x: 0, y: 0, ...SCREEN } };
  const answer = await invoke(session, 'start_recording', { request, settings });
  assert.ok(answer.ok, JSON.stringify(answer));
  await closeOverlaysFromPage(session);
  await waitFor(async () => (await overlayHandles(session)).length === 0, 'the overlay closes');
  await switchTo(session, (page) => page.label === 'recording-control', 'the control bar page');
  const [bar] = await waitFor(async () => {
    const shown = await mappedWindows(app.env, BAR);
    return shown.length === 1 ? shown : null;
  }, 'the control bar is mapped');
  await untilRecordingPhase(session, 'recording');

  // The pointer rests on the pause button, long enough for its tooltip.
  const button = await waitFor(
    () =>
      session.execute(
        `const r = document.querySelector('.recording-bar__button--pause:not(:disabled)')?.getBoundingClientRect();
         return r ? [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)] : null;`,
      ),
    'the pause button is shown',
  );
  const onButton = [String(bar.x + button[0]), String(bar.y + button[1])];
  const tooltipShown = () => waitFor(async () => (await shownTooltips(app.env)).length > 0, 'the pause button\'s tooltip');
  await xdotool(app.env, 'mousemove', ...onButton);
  await tooltipShown();
  await sleep(HOLD_MS);
  // The bar's button takes the next click once its page shows the new phase.
  const offers = (title) =>
    waitFor(
      () => session.execute(`return document.querySelector('.recording-bar__button--pause:not(:disabled)')?.title === ${JSON.stringify(title)};`),
      `the bar offers "${title}"`,
    );
  for (let round = 0; round < 2; round += 1) {
    await xdotool(app.env, 'click', '1');
    await untilRecordingPhase(session, 'paused');
    // Nothing is recorded while paused; the resume is what the frames see.
    await offers('Resume');
    await xdotool(app.env, 'click', '1');
    await untilRecordingPhase(session, 'recording');
    await sleep(HOLD_MS);
    await offers('Pause');
  }
  // One click on the desktop, which is recorded, then back onto the bar.
  await xdotool(app.env, 'mousemove', '300', '300', 'click', '1');
  await sleep(HOLD_MS);
  await xdotool(app.env, 'mousemove', ...onButton);
  await tooltipShown();
  await sleep(HOLD_MS);

  const stopped = await invoke(session, 'stop_recording', { sessionId: answer.value.sessionId });
  assert.ok(stopped.ok, JSON.stringify(stopped));
  const completed = await untilRecordingPhase(session, 'completed');
  return { screenshot, bar, result: completed.result };
}

async function expectNoVelmoraInFrames(app, folder, { screenshot, bar, result }) {
  const screen = result.tracks.find((t) => t.id === 'screen');
  assert.ok(screen, JSON.stringify(result.tracks));
  assert.deepEqual([screen.widthPixels, screen.heightPixels], [SCREEN.width, SCREEN.height]);
  // The stretches recorded above (five holds and two tooltip delays) at the least.
  const probed = await run('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', screen.path], app.env);
  const seconds = Number(probed.out.trim());
  assert.ok(seconds >= (5 * HOLD_MS) / 1000, `the screen track lasts ${probed.out}`);
  for (const region of REGIONS) {
    const reference = blockMeans(
      await rawRegion('convert', [screenshot, '-crop', `${region.width}x${region.height}+${region.x}+${region.y}`, '-depth', '8', 'rgb:-'], app.env),
      region.width,
      region.height,
    );
    // Four frames a second, the first frame among them.
    const frames = await rawRegion(
      'ffmpeg',
      ['-nostdin', '-v', 'error', '-i', screen.path, '-vf', `fps=4:round=down,${crop(region)}`, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
      app.env,
    );
    // Every frame of the track is compared: as many as its own length holds.
    const size = region.width * region.height * 3;
    const count = Math.floor(frames.length / size);
    assert.ok(count >= Math.floor(seconds * 4) - 1, `${region.name}: ${count} frames in ${seconds} s`);
    for (let i = 0; i < count; i += 1) {
      const frame = blockMeans(frames.subarray(i * size, (i + 1) * size), region.width, region.height);
      const difference = largestDifference(frame, reference);
      assert.ok(difference < 24, `${region.name}, frame ${i} of ${count}: a block differs by ${difference.toFixed(1)}`);
    }
  }

  // The pointer rested and clicked on the bar: none of it is an event; the
  // click on the desktop is.
  const track = result.tracks.find((t) => t.id === 'interaction-events');
  assert.ok(track, JSON.stringify(result.tracks));
  const events = readFileSync(track.path, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
  const onBar = (e) =>
    e.x * SCREEN.width >= bar.x && e.x * SCREEN.width < bar.x + bar.width &&
    e.y * SCREEN.height >= bar.y && e.y * SCREEN.height < bar.y + bar.height;
  const pointed = events.filter((e) => e.kind === 'cursor' || e.kind === 'click');
  assert.deepEqual(pointed.filter(onBar), []);
  const clicks = events.filter((e) => e.kind === 'click');
  assert.equal(clicks.length, 1, JSON.stringify(clicks));
  assert.deepEqual([Math.round(clicks[0].x * SCREEN.width), Math.round(clicks[0].y * SCREEN.height)], [300, 300]);
}

// A wallpaper of colour bands. Under picom it is published, as the compositing
// manager needs to paint it at all; under openbox alone only the root shows
// it, as after `xsetroot`, and nothing names its pixmap.
const setWallpaper = (published) => async (env) => {
  const script = fileURLToPath(new URL('./fixtures/set_wallpaper.py', import.meta.url));
  const { code, err } = await run('/usr/bin/python3', [script, ...(published ? [] : ['--unpublished'])], env);
  assert.equal(code, 0, err);
};

for (const compositor of [false, true]) {
  test(`a full-display recording ${compositor ? 'under picom' : 'under openbox alone'} shows nothing of Velmora`, async () => {
    await withVelmora(
      async (session, app) => {
        const folder = app.env.HOME;
        const recorded = await recordFullDisplay(session, app, folder);
        await expectNoVelmoraInFrames(app, folder, recorded);
        assert.ok(!LIVE_RECORDING_PHASES.includes((await recordingStatus(session))?.phase));
      },
      { screen: `${SCREEN.width}x${SCREEN.height}`, pulse: true, compositor, prepare: setWallpaper(compositor), args: ['--show-coordinator'] },
    );
  });
}
