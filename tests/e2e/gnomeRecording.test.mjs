// The recording road in a headless GNOME session, with the seat's own input
// (mutter's remote desktop service): the record command opens the overlay, the
// pointer drags a region over a test client that changes colour twice a
// second, Return starts the recording, and GNOME's own "Screen Share" dialog
// asks which monitor to share; the pointer picks its monitor row and Share.
// The stream comes from mutter's screen cast through PipeWire; the control
// bar's stop button, found on the screen and clicked, ends it after five
// seconds. The MP4 shows both colours in turn and the recording is in History.
// A second recording hands back the grant the first kept: GNOME shows no
// dialog and the recording starts without a click. Neither video's first
// frames hold the overlay's selection, its border or its handles. While each
// runs the pointer rests at three places in the region: GNOME describes it in
// the stream's cursor metadata and the recording keeps those positions; the
// second, with the system pointer, shows it where Velmora draws it.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { imagePixels, invoke, recordingStatus, switchTo, untilRecordingPhase, waitFor } from './desktopTools.mjs';
import { sleep } from './harness.mjs';
import {
  checkRecordedChange,
  checkSelectionOutOfFirstFrames,
  cursorModes,
  darkBoxesOf,
  interactionEvents,
  openRecordOverlay,
  selectionColours,
  startRecordingTest,
} from './recordingTools.mjs';
import { desktops } from './waylandDesktops.mjs';
import { withWaylandVelmora } from './waylandSession.mjs';

const COLOURS = ['c03030', '3050c0'];
// The region, inside the fullscreen client and clear of GNOME's share dialog
// (x 700-1220, y 406-706, centred on the monitor). The dialog closes just as
// the shell starts the stream, and on a loaded machine the stream's first
// frames still show it: its white rows count as the selection's handles. A
// region under it (800,300-1200,600, where the dialog has 53,800 such pixels)
// once counted 36,000 in the first frames, where the whole selection has
// fewer than 3,000 inside its region; none of them is the app's.
const FROM = [200, 150];
const TO = [600, 450];
const RECORDED_MS = 5000;
// Where the pointer rests during the first recording, in monitor pixels.
const STOPS = [[300, 220], [480, 300], [260, 380]];
// Where xdg-desktop-portal-gnome 43's dialog, centred on the 1920x1080
// monitor, has the bed's one monitor row and its Share button.
const MONITOR_ROW = [789, 581];
const SHARE_BUTTON = [1172, 428];

// The row's blank right half is white; the fullscreen client under it never is.
const dialogShown = (pixels) => pixels.at(MONITOR_ROW[0] + 300, MONITOR_ROW[1]).every((v) => v >= 0xf0);

// Where `part` (the picture of one element of a page) is on `screen`: the
// place where nine of ten of its pixels match. Mutter tells its clients
// nothing of where their windows are, so the picture is looked for.
function findOnScreen(screen, part) {
  const same = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 24);
  const middle = part.at(part.width >> 1, part.height >> 1);
  const corner = part.at(0, 0);
  for (let y = 0; y + part.height <= screen.height; y += 1) {
    for (let x = 0; x + part.width <= screen.width; x += 1) {
      if (!same(screen.at(x, y), corner) || !same(screen.at(x + (part.width >> 1), y + (part.height >> 1)), middle)) continue;
      let matching = 0;
      for (let py = 0; py < part.height; py += 1)
        for (let px = 0; px < part.width; px += 1) if (same(screen.at(x + px, y + py), part.at(px, py))) matching += 1;
      if (matching >= part.width * part.height * 0.9) return [x, y];
    }
  }
  return null;
}

// The control bar's stop button on the screen, found by its own picture.
async function stopButtonOnScreen(session, desktop) {
  const button = await waitFor(
    () => session.find('.recording-bar__button--stop:not(:disabled)').catch(() => null),
    'the stop button',
  );
  const part = await imagePixels(Buffer.from(await session.call('GET', `/element/${button}/screenshot`), 'base64'));
  return waitFor(async () => {
    const found = findOnScreen(await desktop.screenshot('recording-bar'), part);
    return found && [found[0] + (part.width >> 1), found[1] + (part.height >> 1)];
  }, 'the stop button on the screen', 20);
}

// One recording by the seat's input: the command, a drag, Return, GNOME's
// share dialog answered when `share`, five seconds (with the pointer at
// `stops` in turn), the stop button. Answers the completed result and
// whether the dialog was seen.
async function recordRegion(session, app, desktop, share, stops = []) {
  await openRecordOverlay(session, app);
  await sleep(300);
  await desktop.pointer.drag(FROM, TO);
  // Out of the region, so that the first frames hold only the client.
  await desktop.pointer.move(FROM[0] - 100, FROM[1] - 100);
  await sleep(300);
  const selection = await waitFor(() => selectionColours(session), 'the selection on the overlay');
  // The first key of a session's first call may be lost: a harmless one goes
  // first, and Return again until the recording is on its way.
  await desktop.tap('Shift_L');
  await waitFor(async () => {
    await desktop.tap('Return');
    for (let i = 0; i < 10; i += 1) {
      const phase = (await recordingStatus(session))?.phase;
      if (phase && phase !== 'idle') return true;
      await sleep(100);
    }
    return false;
  }, 'Return starts the recording', 10);

  let asked = false;
  if (share) {
    await waitFor(async () => dialogShown(await desktop.screenshot('share-dialog')), 'the share dialog', 50);
    asked = true;
    await desktop.pointer.click(...MONITOR_ROW);
    await sleep(300);
    await desktop.pointer.click(...SHARE_BUTTON);
  }
  await switchTo(session, (page) => page.label === 'recording-control', 'the control bar page');
  await untilRecordingPhase(session, 'recording');
  if (!share) asked = dialogShown(await desktop.screenshot('second-recording'));
  for (const [x, y] of stops) {
    await desktop.pointer.move(x, y);
    await sleep(1000);
  }
  await sleep(RECORDED_MS - stops.length * 1000);
  await desktop.pointer.click(...(await stopButtonOnScreen(session, desktop)));
  const completed = await untilRecordingPhase(session, 'completed');
  return { result: completed.result, asked, selection };
}

// The pointer at each of STOPS in the recording's positions, and in its
// video only when `drawn`: the system pointer is drawn into the frames from
// the picture GNOME sends, some frame's only dark pixels then being the
// pointer's just below and right of its hot spot (within 32 px); a styled
// pointer is drawn later from the positions, so no frame holds one. Positions
// cut or scaled wrongly, a pointer drawn twice or in the wrong place, or a
// stream without the metadata (no positions and no pointer at all) fail here.
async function checkPointerKept(screen, env, drawn) {
  const [width, height] = [TO[0] - FROM[0], TO[1] - FROM[1]];
  const cursors = interactionEvents(screen).filter((e) => e.kind === 'cursor');
  const at = cursors.map((e) => [Math.round(FROM[0] + e.x * width), Math.round(FROM[1] + e.y * height)]);
  for (const [x, y] of STOPS)
    assert.ok(at.some(([ex, ey]) => Math.abs(ex - x) <= 2 && Math.abs(ey - y) <= 2), `no cursor at ${x},${y}: ${JSON.stringify(at)}`);
  const boxes = await darkBoxesOf(screen.path, [screen.widthPixels, screen.heightPixels], env);
  if (!drawn) {
    assert.deepEqual(boxes.filter(Boolean), [], 'a styled pointer was drawn into the frames');
    return;
  }
  for (const [x, y] of STOPS) {
    const [hx, hy] = [x - FROM[0], y - FROM[1]];
    const found = boxes.some((box) => box && box[0] >= hx - 3 && box[1] >= hy - 3 && box[2] <= hx + 32 && box[3] <= hy + 32);
    assert.ok(found, `the pointer is not drawn at ${x},${y} alone: ${JSON.stringify(boxes)}`);
  }
}

test('on GNOME a recorded region of a changing client shows the change once its share dialog is accepted, and the second recording asks nothing', async (t) => {
  await withWaylandVelmora(async (session, app) => {
    const { env, client } = await startRecordingTest(session, app, COLOURS);
    let desktop = null;
    try {
      desktop = await desktops.gnome.start(app, env);
      await waitFor(() => client.output.includes('shown'), 'the test client');

      assert.ok(((await cursorModes(app)) & 4) !== 0, "GNOME's ScreenCast portal offers no cursor metadata");
      // The default pointer style: drawn later from the positions.
      const first = await recordRegion(session, app, desktop, true, STOPS);
      await checkRecordedChange(first.result, app, env, { colours: COLOURS, size: [TO[0] - FROM[0], TO[1] - FROM[1]], recordedMs: RECORDED_MS });
      const firstScreen = first.result.tracks.find((track) => track.id === 'screen');
      await checkSelectionOutOfFirstFrames(firstScreen, first.selection, env);
      await checkPointerKept(firstScreen, env, false);

      assert.ok(existsSync(join(app.appEnv.HOME, '.local/state/velmora/screencast-grant')), 'no screen grant was kept');
      // Set-up: the system pointer, drawn into the frames.
      const current = await invoke(session, 'get_app_settings');
      const recording = { ...current.value.recording, presentation: { ...current.value.recording.presentation, cursorStyle: 'system' } };
      assert.ok((await invoke(session, 'save_app_settings', { settings: { ...current.value, recording } })).ok);
      // No click answered a dialog this time: the recording started from the grant.
      const second = await recordRegion(session, app, desktop, false, STOPS);
      assert.equal(second.asked, false, 'GNOME showed its share dialog again');
      const screen = second.result.tracks.find((track) => track.id === 'screen');
      assert.ok(screen, JSON.stringify(second.result.tracks));
      await checkSelectionOutOfFirstFrames(screen, second.selection, env);
      await checkPointerKept(screen, env, true);
    } finally {
      await desktop?.close();
      await client.stop();
    }
  }, (reason) => t.skip(reason), 'gnome');
});
