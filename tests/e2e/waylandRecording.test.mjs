// The recording road in a Wayland session, with the session's own input: the
// record command a desktop shortcut runs opens the overlays on the frozen
// screen, the seat's pointer drags a region over a test client that changes
// colour twice a second, Enter starts the recording, which streams through
// the desktop's ScreenCast portal, and the control bar's stop button, clicked
// with the pointer, ends it after five seconds. The MP4 shows both colours in
// turn, and the recording is in History. A second recording starts from the
// grant the first one kept, so the desktop asks nothing.
//
// The compositor streams what its output shows, Velmora's own windows too, and
// lets no client repaint them; the control bar is placed clear of the recorded
// region instead. Each recording's bar shows on the output (grim) and not one
// of its pixels is in the video; the second region lies over the bar's usual
// corner, so the bar goes to another. The overlays the region was chosen on
// are off the screen before the stream's first frame: not one frame of the
// first half second holds the selection's border or handles.
//
// The bar is a layer surface, not in the compositor's tree of windows; the
// quick editor each recording ends in is an ordinary toplevel there, with its
// title, that sway floats at its own size (720 x 480) in the middle of its
// output, as other desktops show it, and lets the person resize; the person
// closes the last one with its Escape key.
//
// The countdown before each start is centred on the recorded region, as the
// output shows it.
//
// With two outputs, a region on either one records that output's stream, and
// a kept grant of the other output is asked again. The other output chosen in
// the share dialog is refused: the overlay says which screen to choose, clear
// of the region's handles, keeps the keyboard, and Enter there records.
//
// The bar's Cancel, pressed while the share dialog is still up, ends the
// capture at once: the recorder gives up the portal's request and leaves its
// start cancelled, and the overlays, off the screen for the start, close
// instead of staying hidden, before the dialog is answered.
//
// A start the person refuses in the share dialog, while the pointer waits on
// the other output, brings the overlays of both outputs back as the outputs
// show them, the region still selected under a pointer resting where the
// other output's overlay came back over it, and Enter starts again.
//
// A region of a scale-2 output is recorded in that output's own pixels: the
// video is twice the region's points, and the client's edge stands where it
// stands in the region.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { imagePixels, invoke, pages, recordingStatus, run, switchTo, untilRecordingPhase, waitFor } from './desktopTools.mjs';
import { sleep } from './harness.mjs';
import {
  checkRecordedChange,
  checkSelectionOutOfFirstFrames,
  cursorModes,
  interactionEvents,
  openRecordOverlay,
  pixelsOf,
  selectionColours,
  startRecordingTest,
} from './recordingTools.mjs';
import { withWaylandVelmora } from './waylandSession.mjs';
import { sessionPointer } from './waylandPointer.mjs';
import { portalTurn, screenshot, swayOutputs, swayWindows } from './waylandTools.mjs';

const COLOURS = ['c03030', '3050c0'];
const CLIENT_RECT = { x: 700, y: 200, width: 800, height: 600 };
// The first region, inside the client; where sway would centre an
// unplaced bar, it covers part of it.
const FROM = [800, 300];
const TO = [1200, 600];
// The second, 400 x 300 too, over the bottom right corner where the bar goes first.
const CORNER_FROM = [1400, 700];
const CORNER_TO = [1800, 1000];
const RECORDED_MS = 5000;
const BAR_TITLE = 'Velmora Recording';
const EDITOR_TITLE = 'Velmora Editor';
// The quick editor's own size on an output larger than 768 x 568 points.
const EDITOR_SIZE = [720, 480];

const inPage = (session, script) => session.execute(script);
const closeTo = (pixel, colour, tolerance) => pixel.every((v, i) => Math.abs(v - colour[i]) <= tolerance);

// The bar's own colours, as its page paints them (the theme decides them):
// its panel and its border.
const barColours = (session) =>
  inPage(
    session,
    `const bar = document.querySelector('.recording-bar');
     if (!bar) return null;
     const style = getComputedStyle(bar);
     const rgb = (css) => css.match(/[0-9.]+/g).slice(0, 3).map(Number);
     return { panel: rgb(style.backgroundColor), border: rgb(style.borderTopColor), rect: bar.getBoundingClientRect().toJSON() };`,
  );

// Where the output shows the bar's panel: the bounding box of its colour.
function panelOnScreen(pixels, panel) {
  let left = Infinity, top = Infinity, right = -1, bottom = -1;
  for (let y = 0; y < pixels.height; y += 2)
    for (let x = 0; x < pixels.width; x += 2)
      if (closeTo(pixels.at(x, y), panel, 4)) {
        left = Math.min(left, x);
        top = Math.min(top, y);
        right = Math.max(right, x);
        bottom = Math.max(bottom, y);
      }
  return right < 0 ? null : { x: left, y: top, width: right - left + 1, height: bottom - top + 1 };
}

// The command, the overlays of every output, a drag over `region` ([from,
// to], points of the desktop) and Enter: the recording starts, or fails.
// `pointerAt(x, y)` answers the pointer of the output at a point of the
// desktop and the point in that output's pixels.
async function startRegion(session, app, env, pointerAt, { region: [from, to] = [FROM, TO], name, outputs = 1, countdown = true }) {
  const release = await portalTurn();
  try {
    await openRecordOverlay(session, app, outputs);
  } finally {
    await release();
  }
  await sleep(300);
  const start = pointerAt(...from);
  // The pointer enters the output's overlay before it presses there.
  await start.pointer.move(...start.at);
  await sleep(500);
  const end = pointerAt(...to);
  await start.pointer.drag(start.at, end.at);
  // The pointer leaves the region's corner: on a second output sway draws it
  // into the first frames, and its white is as light as the bar's panel.
  await end.pointer.move(end.at[0] + 40, end.at[1] + 40);
  await sleep(300);
  const selection = await waitFor(() => selectionColours(session), 'the selection on an overlay');
  const before = await screenshot(env, `${name}-region`);
  // The first key of a session's first call is lost: a harmless one goes first.
  await run('wtype', ['-k', 'Shift_L'], env);
  await run('wtype', ['-k', 'Return'], env);
  // grim's picture of every output is in the desktop's points only while no output is scaled.
  if (countdown) await checkCountdownOnRegion(session, env, before, regionOf([from, to]), name);

  // A former quick editor is not the next bar: that is a layer surface again,
  // a window of its own.
  await waitFor(async () => ((await swayWindows(env)).some((w) => w.name === EDITOR_TITLE) ? null : true), 'the former editor gone');
  return { selection, before };
}

// The overlay page showing the countdown: the countdown's own box and the
// page's controls that change as it starts (the embedded bar, the hint), in
// page points; null while none shows it. `first` asks for its first second,
// as the page words it, and leaves the driver on that page.
const countdownScript = (first) =>
  `const box = document.querySelector('.capture-recording-countdown');
   const title = box?.querySelector('.capture-recording-countdown__title');
   if (!title || (${first} && !title.textContent.includes('3')) || getComputedStyle(box).visibility === 'hidden') return null;
   const rect = (selector) => document.querySelector(selector)?.getBoundingClientRect().toJSON() ?? null;
   return { box: box.getBoundingClientRect().toJSON(), controls: [rect('.capture-recording-bar'), rect('.capture-overlay__hint')].filter(Boolean) };`;

async function countdownPage(session) {
  for (const overlay of (await pages(session)).filter((page) => page.label.startsWith('capture-'))) {
    await session.call('POST', '/window', { handle: overlay.handle });
    if (await inPage(session, countdownScript(true))) return true;
  }
  return null;
}

// The countdown as the output shows it: the pixels that turned white since
// `before` (the selected region, no countdown) inside the countdown's own box
// as its page lays it out, outside the page's controls that change with it;
// their box's centre is the region's (desktop points). Only that box is
// searched: the headless compositor draws the pointer into the output, and a
// pointer the seat moved just before `before` may show its rest only after,
// white there too. The page is read on each side of each shot, and the box of
// both reads is searched (the first alone once the countdown has gone): its
// width changes with the seconds, and the shot holds one of the two layouts.
// The page may also draw the countdown a frame or two after its words are in
// the page.
async function checkCountdownOnRegion(session, env, before, region, name) {
  await waitFor(() => countdownPage(session), 'the countdown');
  const output = (await swayOutputs(env)).find(
    ({ rect }) => rect.x <= region.x && region.x < rect.x + rect.width && rect.y <= region.y && region.y < rect.y + rect.height,
  );
  assert.ok(output, JSON.stringify(region));
  const o = output.rect;
  const grown = (r, by) => ({ left: o.x + r.left - by, top: o.y + r.top - by, right: o.x + r.right + by, bottom: o.y + r.bottom + by });
  const countdownIn = (pixels, { box, controls }) => {
    const inControl = (x, y) => controls.map((c) => grown(c, 2)).some((c) => x >= c.left && x <= c.right && y >= c.top && y <= c.bottom);
    const within = grown(box, 2);
    let left = Infinity, top = Infinity, right = -1, bottom = -1;
    for (let y = Math.max(o.y, Math.floor(within.top)); y <= Math.min(o.y + o.height - 1, within.bottom); y += 1)
      for (let x = Math.max(o.x, Math.floor(within.left)); x <= Math.min(o.x + o.width - 1, within.right); x += 1) {
        const now = pixels.at(x, y);
        if (!now.every((v) => v >= 235) || closeTo(before.at(x, y), now, 60) || inControl(x, y)) continue;
        left = Math.min(left, x);
        top = Math.min(top, y);
        right = Math.max(right, x);
        bottom = Math.max(bottom, y);
      }
    // Its title's line and its hint's.
    return bottom - top >= 40 ? { left, top, right, bottom } : null;
  };
  // Once the countdown ends its overlay goes, and the page with it.
  const read = () => inPage(session, countdownScript(false)).catch(() => null);
  const union = (a, b) => ({ left: Math.min(a.left, b.left), top: Math.min(a.top, b.top), right: Math.max(a.right, b.right), bottom: Math.max(a.bottom, b.bottom) });
  let shown = null;
  let page = null;
  const seen = [];
  for (let tries = 0; !shown && tries < 10; tries += 1) {
    if (tries > 0) await sleep(150);
    const first = await read();
    const pixels = await screenshot(env, `${name}-countdown`);
    const after = await read();
    if (!first) {
      seen.push('not in the page');
      continue;
    }
    page = after ? { box: union(first.box, after.box), controls: [...first.controls, ...after.controls] } : first;
    shown = countdownIn(pixels, page);
    if (!shown) seen.push(`none in ${JSON.stringify(page.box)}`);
  }
  assert.ok(shown, `no countdown on the output: ${seen.join('; ')}`);
  const centre = [(shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2];
  const wanted = [region.x + region.width / 2, region.y + region.height / 2];
  assert.ok(
    Math.abs(centre[0] - wanted[0]) <= 4 && Math.abs(centre[1] - wanted[1]) <= 4,
    `the countdown ${JSON.stringify(shown)} is centred at ${centre}, the region at ${wanted} (its page's box ${JSON.stringify(page.box)})`,
  );
}

// One recording by the session's input: startRegion, then finishRecording.
async function recordRegion(session, app, env, pointerAt, { during = () => sleep(RECORDED_MS), ...options }) {
  const { selection } = await startRegion(session, app, env, pointerAt, options);
  return { ...(await finishRecording(session, env, pointerAt, { name: options.name, during })), selection };
}

// A recording that is starting: five seconds (spent by `during`), the stop
// button. Answers the completed result, where the bar was on the desktop
// while it recorded, and the quick editor's window.
async function finishRecording(session, env, pointerAt, { name, during = () => sleep(RECORDED_MS) }) {
  await switchTo(session, (page) => page.label === 'recording-control', 'the control bar page');
  await untilRecordingPhase(session, 'recording');
  await during();

  // The bar is a surface of the compositor, found on the outputs by its
  // panel's colour (grim's screenshot holds them all, in the desktop's
  // coordinates); its panel's place in the page gives the page's origin
  // there, and the stop button's place in the page where the pointer clicks.
  const colours = await waitFor(() => barColours(session), 'the control bar page');
  const pixels = await screenshot(env, `${name}-bar`);
  const panel = panelOnScreen(pixels, colours.panel);
  assert.ok(panel, `no pixel of the bar's panel ${colours.panel} on the output`);
  assert.ok(
    Math.abs(panel.width - colours.rect.width) <= 4 && Math.abs(panel.height - colours.rect.height) <= 4,
    `the bar's panel on the output ${JSON.stringify(panel)}, in its page ${JSON.stringify(colours.rect)}`,
  );
  // A layer surface, which the compositor's tree of windows never lists.
  assert.ok(!(await swayWindows(env)).some((w) => w.name === BAR_TITLE), 'the bar is an ordinary window of the compositor');
  const bar = { rect: { x: panel.x - Math.round(colours.rect.left), y: panel.y - Math.round(colours.rect.top) } };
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
  // The quick editor is an ordinary window again: a toplevel of the
  // compositor with its title, which it lets the person move, raise and close,
  // and no longer the bar's layer surface above every window. It is a new
  // window on the bar's page, so the page is found again.
  const editor = await waitFor(async () => (await swayWindows(env)).find((w) => w.name === EDITOR_TITLE) ?? null, 'the quick editor window');
  assert.equal(editor.shell, 'xdg_shell', JSON.stringify(editor));
  // Floating at its own size in the middle of its output, as other desktops
  // show it, not tiled over the output. Until sway has applied its first
  // layout of a window it has just mapped, its tree mixes the new and the old
  // state: the frame's rect still holds the title bar (its deco_rect 0 high),
  // so it reads 25 px taller and higher than it is, though the window already
  // stands where it stays. The placement is judged once the report settles;
  // a window that never reaches the middle still fails.
  const outputs = await swayOutputs(env);
  const placementOf = (shown) => {
    const middle = [shown.rect.x + shown.rect.width / 2, shown.rect.y + shown.rect.height / 2];
    const output = outputs.find(({ rect }) => rect.x <= middle[0] && middle[0] < rect.x + rect.width);
    const centred =
      output !== undefined &&
      Math.abs(middle[0] - (output.rect.x + output.rect.width / 2)) <= 2 &&
      Math.abs(middle[1] - (output.rect.y + output.rect.height / 2)) <= 2;
    return { shown, output, centred };
  };
  let placement = placementOf(editor);
  for (let tries = 0; !placement.centred && tries < 30; tries += 1) {
    await sleep(100);
    const shown = (await swayWindows(env)).find((w) => w.name === EDITOR_TITLE);
    if (shown) placement = placementOf(shown);
  }
  const { shown: placed, output } = placement;
  assert.ok(placed.floating, JSON.stringify(placed));
  assert.deepEqual([placed.windowRect.width, placed.windowRect.height], EDITOR_SIZE, JSON.stringify(placed));
  assert.ok(output, JSON.stringify(placed.rect));
  assert.ok(
    placement.centred,
    `the editor ${JSON.stringify(placed)} first ${JSON.stringify(editor)} on ${output.name} ${JSON.stringify(output.rect)}`,
  );
  await switchTo(session, (page) => page.label === 'recording-control', 'the quick editor page');
  const completed = await untilRecordingPhase(session, 'completed');
  await waitFor(() => inPage(session, 'return document.querySelector(".recording-control--editor video") ? true : null;'), 'the editor showing the recording');
  // For a look: the editor floats over the client.
  await sleep(1000);
  await screenshot(env, `${name}-editor`);
  return { result: completed.result, panel, colours, editor: placed };
}

const overlaps = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
const regionOf = ([from, to]) => ({ x: from[0], y: from[1], width: to[0] - from[0], height: to[1] - from[1] });

// The bar showed on the output outside the recorded region, and the video
// holds not one pixel of it.
async function assertBarOutOfVideo(recorded, region, env) {
  const screen = recorded.result.tracks.find((track) => track.id === 'screen');
  assert.ok(screen, JSON.stringify(recorded.result.tracks));
  assert.deepEqual([screen.widthPixels, screen.heightPixels], [region[1][0] - region[0][0], region[1][1] - region[0][1]]);
  assert.ok(!overlaps(recorded.panel, regionOf(region)), `the bar ${JSON.stringify(recorded.panel)} over the region ${JSON.stringify(region)}`);
  const size = [screen.widthPixels, screen.heightPixels];
  const counts = await pixelsOf(screen.path, size, [recorded.colours.panel, recorded.colours.border], env);
  assert.ok(counts.length >= 16, `${counts.length} frames`);
  assert.ok(counts.every((count) => count === 0), `pixels of the bar in the frames: ${counts.join(' ')}`);
  await checkSelectionOutOfFirstFrames(screen, recorded.selection, env);
  return screen;
}

// The test set-up with the changing client shown.
async function withClient(session, app) {
  const { env, client } = await startRecordingTest(session, app, COLOURS);
  await waitFor(async () => client.output.includes('shown') && (await swayWindows(env)).some((w) => w.name === 'velmora-colour-client'), 'the test client');
  return { env, client };
}

// Puts the client at `rect` of the desktop, on `output` where given.
async function placeClient(env, rect, output = null) {
  const onto = output ? `move to output ${output}, ` : '';
  const placed = await run('swaymsg', [
    `[title="velmora-colour-client"] fullscreen disable, floating enable, ${onto}resize set ${rect.width} ${rect.height}, move absolute position ${rect.x} ${rect.y}`,
  ], env);
  assert.equal(placed.code, 0, placed.err);
}

// The error lines the overlays show, each with its page, its place there and
// the page's size (its output's); null while none shows one.
async function overlayErrors(session) {
  const shown = [];
  for (const overlay of (await pages(session)).filter((page) => page.label.startsWith('capture-'))) {
    await session.call('POST', '/window', { handle: overlay.handle });
    const error = await inPage(
      session,
      `const error = document.querySelector('.capture-overlay__error');
       const handles = [...document.querySelectorAll('.resize-handle')].map((handle) => handle.getBoundingClientRect().toJSON());
       return error ? { text: error.textContent, rect: error.getBoundingClientRect().toJSON(), handles, page: [innerWidth, innerHeight] } : null;`,
    );
    if (error) shown.push({ handle: overlay.handle, ...error });
  }
  return shown.length > 0 ? shown : null;
}

// How many times the chooser, the bed's stand-in for the person, was asked.
function askedOf(app) {
  const file = join(app.sessionDir, 'shared/screencast-asked');
  return () => (existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean).length : 0);
}

// One output's pointer does for every point of the desktop.
const onePointer = (pointer) => (x, y) => ({ pointer, at: [x, y] });

test('in a Wayland session a recorded region of a changing client shows the change, and the second recording asks nothing', async (t) => {
  await withWaylandVelmora(async (session, app) => {
    const { env, client } = await withClient(session, app);
    let pointer = null;
    try {
      await placeClient(env, CLIENT_RECT);
      pointer = await sessionPointer(app.asUser, app.appEnv, app.appEnv.XDG_RUNTIME_DIR);

      const grant = join(app.appEnv.HOME, '.local/state/velmora/screencast-grant');
      const asked = askedOf(app);
      const first = await recordRegion(session, app, env, onePointer(pointer), { region: [FROM, TO], name: 'wayland-recording' });
      await assertBarOutOfVideo(first, [FROM, TO], env);
      await checkRecordedChange(first.result, app, env, { colours: COLOURS, size: [TO[0] - FROM[0], TO[1] - FROM[1]], recordedMs: RECORDED_MS });

      // The first recording asked once and kept the grant; the second hands
      // it back and asks nothing.
      assert.equal(asked(), 1);
      assert.ok(existsSync(grant), 'no screen grant was kept');
      const second = await recordRegion(session, app, env, onePointer(pointer), { region: [CORNER_FROM, CORNER_TO], name: 'wayland-recording-corner' });
      assert.equal(asked(), 1, 'the second recording asked again');
      await assertBarOutOfVideo(second, [CORNER_FROM, CORNER_TO], env);

      // It may be resized: sway gives it the size asked for, past its first one.
      const resized = await run('swaymsg', [`[title="${EDITOR_TITLE}"] resize set 900 px 600 px`], env);
      assert.equal(resized.code, 0, resized.err);
      await waitFor(async () => {
        const shown = (await swayWindows(env)).find((w) => w.name === EDITOR_TITLE);
        return shown && shown.windowRect.width > EDITOR_SIZE[0] + 100 && shown.windowRect.height > EDITOR_SIZE[1] + 60 ? shown : null;
      }, 'the editor resized');

      // The person clicks into the editor, above the client it floats over,
      // and closes it with Escape, its own close key; the window goes, and
      // the app stays.
      const { rect } = (await swayWindows(env)).find((w) => w.name === EDITOR_TITLE);
      const into = [rect.x + 400, rect.y + 40];
      await pointer.click(...into);
      await sleep(300);
      await run('wtype', ['-k', 'Escape'], env);
      await waitFor(async () => ((await swayWindows(env)).some((w) => w.name === EDITOR_TITLE) ? null : true), 'the quick editor closed');
      assert.ok(!(await pages(session)).some((page) => page.label === 'recording-control'));
      // Still running: a second launch brings its coordinator back.
      assert.equal(await app.launch([]), 0);
      await switchTo(session, (page) => page.label === 'coordinator', 'the coordinator again');
    } finally {
      await pointer?.close();
      await client.stop();
    }
  }, (reason) => t.skip(reason));
});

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
      const { result } = await recordRegion(session, app, env, onePointer(pointer), { region: [FROM, TO], name: 'wayland-cursor', during });
      const screen = result.tracks.find((track) => track.id === 'screen');
      assert.ok(screen, JSON.stringify(result.tracks));
      const events = interactionEvents(screen);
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

test('with two outputs a region on the second records that output; a grant of the other output is asked again, and the wrong output chosen is refused with the screen to choose', async (t) => {
  await withWaylandVelmora(async (session, app) => {
    const { env, client } = await withClient(session, app);
    const pointers = [];
    // The person's choice in the desktop's share dialog.
    const choose = (output) => writeFileSync(join(app.sessionDir, 'shared/screencast-output'), `${output}\n`, { mode: 0o644 });
    try {
      await placeClient(env, SECOND_CLIENT, 'HEADLESS-2');
      for (const output of ['HEADLESS-1', 'HEADLESS-2']) pointers.push(await sessionPointer(app.asUser, app.appEnv, app.appEnv.XDG_RUNTIME_DIR, output));
      const pointerAt = (x, y) => (x >= SECOND_X ? { pointer: pointers[1], at: [x - SECOND_X, y] } : { pointer: pointers[0], at: [x, y] });
      const asked = askedOf(app);
      const sizeOf = ([from, to]) => [to[0] - from[0], to[1] - from[1]];

      choose('HEADLESS-2');
      const onSecond = [SECOND_FROM, SECOND_TO];
      const second = await recordRegion(session, app, env, pointerAt, { region: onSecond, name: 'wayland-two-outputs-second', outputs: 2 });
      await assertBarOutOfVideo(second, onSecond, env);
      await checkRecordedChange(second.result, app, env, { colours: COLOURS, size: sizeOf(onSecond), recordedMs: RECORDED_MS });
      assert.equal(asked(), 1);

      // The kept grant is the second output's: a region on the first asks
      // again, and the person's new choice is recorded.
      await placeClient(env, CLIENT_RECT, 'HEADLESS-1');
      choose('HEADLESS-1');
      const first = await recordRegion(session, app, env, pointerAt, { region: [FROM, TO], name: 'wayland-two-outputs-first', outputs: 2 });
      await assertBarOutOfVideo(first, [FROM, TO], env);
      await checkRecordedChange(first.result, app, env, { colours: COLOURS, size: sizeOf([FROM, TO]), recordedMs: RECORDED_MS });
      assert.equal(asked(), 2, 'a grant of the other output was not asked again');

      // The person shares the first output for a region on the second: the
      // recording does not start, and its error says which screen to choose.
      await placeClient(env, SECOND_CLIENT, 'HEADLESS-2');
      await startRegion(session, app, env, pointerAt, { region: onSecond, name: 'wayland-two-outputs-refused', outputs: 2 });
      await switchTo(session, (page) => page.label === 'recording-control', 'the control bar page');
      const failed = await waitFor(async () => {
        const now = await recordingStatus(session);
        return now?.phase === 'failed' ? now : null;
      }, 'the recording refused', 1200);
      assert.equal(failed.error.code, 'wrongScreenShared');
      assert.match(failed.error.message, /recorded area is on the 1280x720 screen at 1920,0/);
      assert.equal(asked(), 3, 'the restored first output was not asked again before the refusal');

      // What the person reads: the overlay of the area's output (1280x720),
      // still open, says that the shared screen was not the area's and names
      // the one to choose, all of it inside the output. Debian's Xwayland
      // names its outputs XWAYLAND0 and on, not as the desktop does, so the
      // screen is named by its size.
      const errors = await waitFor(() => overlayErrors(session), "the overlay's error line");
      assert.equal(errors.length, 1, JSON.stringify(errors));
      const [told] = errors;
      assert.deepEqual(told.page, [1280, 720]);
      assert.equal(
        told.text,
        'The desktop shared a screen without the selected area. Start again and choose the 1280×720 screen when the desktop asks which screen to share.',
      );
      const [pageWidth, pageHeight] = told.page;
      assert.ok(
        told.rect.left >= 0 && told.rect.top >= 0 && told.rect.right <= pageWidth && told.rect.bottom <= pageHeight,
        `the error line ${JSON.stringify(told.rect)} in a page of ${pageWidth}x${pageHeight}`,
      );
      // It leaves every handle of the region free to take.
      assert.equal(told.handles.length, 8, JSON.stringify(told.handles));
      const box = (r) => ({ x: r.left, y: r.top, width: r.width, height: r.height });
      for (const handle of told.handles)
        assert.ok(!overlaps(box(told.rect), box(handle)), `the error line ${JSON.stringify(told.rect)} covers the handle ${JSON.stringify(handle)}`);
      await screenshot(env, 'wayland-two-outputs-refused-error');

      // Nothing is lost: the area is still selected, and the keyboard is
      // still its overlay's once the desktop has had its share dialog, not the
      // first output's: Enter, as its hint line says, starts again, the person
      // now shares the area's output, and the recording is made.
      choose('HEADLESS-2');
      await session.call('POST', '/window', { handle: told.handle });
      await run('wtype', ['-k', 'Shift_L'], env);
      await run('wtype', ['-k', 'Return'], env);
      await waitFor(async () => (await recordingStatus(session))?.sessionId !== failed.sessionId, 'a new recording started by Enter', 1200);
      const again = await finishRecording(session, env, pointerAt, { name: 'wayland-two-outputs-again' });
      await checkRecordedChange(again.result, app, env, { colours: COLOURS, size: sizeOf(onSecond), recordedMs: RECORDED_MS });
      assert.equal(asked(), 4, 'the kept grant of the first output was not asked again');
    } finally {
      for (const pointer of pointers) await pointer.close();
      await client.stop();
    }
  }, (reason) => t.skip(reason), 'sway', { outputs: 2 });
});

// Points of the desktop where each output shows only its overlay over the
// desktop's background: clear of the client, the region, the pointer, the
// page's hint and the bar's first corner.
const BARE = [[300, 300], [1600, 150], [1980, 690], [2000, 40]];

test('with two outputs a start refused in the share dialog brings back the overlays of both outputs, the region still selected, and Enter starts again', async (t) => {
  await withWaylandVelmora(async (session, app) => {
    const { env, client } = await withClient(session, app);
    const pointers = [];
    const chooserAnswer = join(app.sessionDir, 'shared/screencast-output');
    try {
      await placeClient(env, SECOND_CLIENT, 'HEADLESS-2');
      for (const output of ['HEADLESS-1', 'HEADLESS-2']) pointers.push(await sessionPointer(app.asUser, app.appEnv, app.appEnv.XDG_RUNTIME_DIR, output));
      const pointerAt = (x, y) => (x >= SECOND_X ? { pointer: pointers[1], at: [x - SECOND_X, y] } : { pointer: pointers[0], at: [x, y] });
      const asked = askedOf(app);
      // The person takes their time in the share dialog: the chooser reads
      // its answer from a pipe, which the test writes when the person decides.
      rmSync(chooserAnswer, { force: true });
      const made = await run('mkfifo', ['-m', '644', chooserAnswer], env);
      assert.equal(made.code, 0, made.err);

      const onSecond = [SECOND_FROM, SECOND_TO];
      const { before } = await startRegion(session, app, env, pointerAt, { region: onSecond, name: 'wayland-refused', outputs: 2 });
      const shows = (pixels, reference) => BARE.every(([x, y]) => closeTo(pixels.at(x, y), reference.at(x, y), 6));
      // The share dialog is up, and neither output shows an overlay.
      await waitFor(() => (asked() === 1 ? true : null), 'the share dialog', 200);
      const withdrawn = await screenshot(env, 'wayland-refused-withdrawn');
      for (const [x, y] of BARE)
        assert.ok(!closeTo(withdrawn.at(x, y), before.at(x, y), 6), `an overlay still over ${x},${y}: ${withdrawn.at(x, y)} as ${before.at(x, y)}`);
      // The person moves to the other output, where the dialog may be, and
      // refuses: the chooser answers no screen.
      await pointers[0].move(960, 540);
      await sleep(300);
      const answered = await run('sh', ['-c', `: > "${chooserAnswer}"`], env);
      assert.equal(answered.code, 0, answered.err);

      await switchTo(session, (page) => page.label === 'recording-control', 'the control bar page');
      const failed = await waitFor(async () => {
        const now = await recordingStatus(session);
        return now?.phase === 'failed' ? now : null;
      }, 'the recording refused', 400);
      // Both outputs show their overlay again, as before the start.
      let again = null;
      for (let tries = 0; tries < 40 && !again; tries += 1) {
        if (tries > 0) await sleep(150);
        const pixels = await screenshot(env, 'wayland-refused-shown-again');
        if (shows(pixels, before)) again = pixels;
      }
      assert.ok(again, `not every overlay shown again: ${BARE.map(([x, y]) => `${x},${y} ${(withdrawn.at(x, y))}`).join(' ')}`);
      // The region is still selected on the recorded output's overlay, which
      // says why the start failed, though the pointer rests on the other
      // output's overlay since it came back.
      const errors = await waitFor(() => overlayErrors(session), "the overlay's error line");
      assert.equal(errors.length, 1, JSON.stringify(errors));
      assert.deepEqual(errors[0].page, [1280, 720]);
      assert.equal(errors[0].handles.length, 8, JSON.stringify(errors[0]));
      await sleep(500);
      assert.equal((await overlayErrors(session))?.[0]?.handles.length, 8, 'the selection went once the other overlay came back');

      // The keyboard is the recorded output's overlay's: Enter starts again,
      // the person shares that output, and the recording is made.
      rmSync(chooserAnswer, { force: true });
      writeFileSync(chooserAnswer, 'HEADLESS-2\n', { mode: 0o644 });
      await run('wtype', ['-k', 'Shift_L'], env);
      await run('wtype', ['-k', 'Return'], env);
      await switchTo(session, (page) => page.label === 'recording-control', 'the control bar page');
      await waitFor(async () => (await recordingStatus(session))?.sessionId !== failed.sessionId || null, 'a new recording started by Enter', 1200);
      const recorded = await finishRecording(session, env, pointerAt, { name: 'wayland-refused-again' });
      await checkRecordedChange(recorded.result, app, env, { colours: COLOURS, size: [SECOND_TO[0] - SECOND_FROM[0], SECOND_TO[1] - SECOND_FROM[1]], recordedMs: RECORDED_MS });
      assert.equal(asked(), 2);
    } finally {
      rmSync(chooserAnswer, { force: true });
      for (const pointer of pointers) await pointer.close();
      await client.stop();
    }
  }, (reason) => t.skip(reason), 'sway', { outputs: 2 });
});

// Where the page of the control bar has its origin on the desktop, found by
// its panel's colour on the outputs, once the compositor shows it.
async function barOrigin(session, env, name) {
  const colours = await waitFor(() => barColours(session), 'the control bar page');
  let panel = null;
  for (let tries = 0; tries < 40 && !panel; tries += 1) {
    if (tries > 0) await sleep(150);
    panel = panelOnScreen(await screenshot(env, `${name}-bar`), colours.panel);
  }
  assert.ok(panel, `no pixel of the bar's panel ${colours.panel} on the output`);
  return { x: panel.x - Math.round(colours.rect.left), y: panel.y - Math.round(colours.rect.top) };
}

// Clicks the bar page's element `selector` with the seat's pointer, the
// page's origin on the desktop at `origin`.
async function clickOnBar(session, pointerAt, origin, selector) {
  const [x, y] = await waitFor(
    () =>
      inPage(
        session,
        `const r = document.querySelector(${JSON.stringify(selector)})?.getBoundingClientRect();
         return r ? [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)] : null;`,
      ),
    selector,
  );
  const at = pointerAt(origin.x + x, origin.y + y);
  await at.pointer.click(...at.at);
}

test("in a Wayland session the bar's Cancel during the share dialog ends the start at once and closes the overlays", async (t) => {
  await withWaylandVelmora(async (session, app) => {
    const { env, client } = await withClient(session, app);
    let pointer = null;
    const chooserAnswer = join(app.sessionDir, 'shared/screencast-output');
    try {
      await placeClient(env, CLIENT_RECT);
      pointer = await sessionPointer(app.asUser, app.appEnv, app.appEnv.XDG_RUNTIME_DIR);
      const asked = askedOf(app);
      rmSync(chooserAnswer, { force: true });
      const made = await run('mkfifo', ['-m', '644', chooserAnswer], env);
      assert.equal(made.code, 0, made.err);

      const { before } = await startRegion(session, app, env, onePointer(pointer), { region: [FROM, TO], name: 'wayland-cancelled' });
      await waitFor(() => (asked() === 1 ? true : null), 'the share dialog', 200);
      // With the share dialog up the person cancels on the bar, and confirms.
      await switchTo(session, (page) => page.label === 'recording-control', 'the control bar page');
      // The bar's panel is found before its dialog, of the same colour, opens over it.
      const origin = await barOrigin(session, env, 'wayland-cancelled');
      await clickOnBar(session, onePointer(pointer), origin, '.recording-bar__button--cancel:not(:disabled)');
      await clickOnBar(session, onePointer(pointer), origin, '.confirm-dialog__actions button:last-child');
      // The recorder gives up the share dialog's request at once and leaves
      // its start cancelled, the chooser still unanswered. The status is read
      // from the bar's page, which stays (hidden) when other windows go.
      const barStatus = async () => {
        await switchTo(session, (page) => page.label === 'recording-control', 'the control bar page');
        return recordingStatus(session);
      };
      let status = null;
      await waitFor(async () => ((status = await barStatus())?.phase === 'idle' ? true : null), 'the recording cancelled with the dialog up', 100).catch((error) => {
        throw new Error(`${error.message}: ${JSON.stringify(status)}`);
      });

      // The capture is over: no overlay page is left, and the output shows none.
      await waitFor(async () => ((await pages(session)).some((page) => page.label.startsWith('capture-')) ? null : true), 'the overlays closed', 100);
      const after = await screenshot(env, 'wayland-cancelled-after');
      for (const [x, y] of BARE.slice(0, 2))
        assert.ok(!closeTo(after.at(x, y), before.at(x, y), 6), `an overlay still over ${x},${y}`);
      // xdg-desktop-portal-wlr runs its chooser to the end whatever the
      // request's Close says; answered late, it starts nothing here.
      const answered = await run('sh', ['-c', `echo HEADLESS-1 > "${chooserAnswer}"`], env);
      assert.equal(answered.code, 0, answered.err);
      await sleep(500);
      assert.equal((await barStatus())?.phase, 'idle');
      assert.equal(asked(), 1, 'the share dialog was asked once');
    } finally {
      rmSync(chooserAnswer, { force: true });
      await pointer?.close();
      await client.stop();
    }
  }, (reason) => t.skip(reason));
});

// tests/wayland/sway.config's background of HEADLESS-2, and a client on that
// output at scale 2 (VELMORA_TESTBED_SCALES), its left edge inside the region.
const SCALED_BACKGROUND = [0x7d, 0x2e, 0x6b];
const SCALED_CLIENT = { x: 2200, y: 100, width: 800, height: 500 };
const SCALED_FROM = [2000, 150];
const SCALED_TO = [2400, 450];

test('a region of a scale-2 output is recorded in that output’s own pixels, the client’s edge where it stands', async (t) => {
  await withWaylandVelmora(async (session, app) => {
    const { env, client } = await withClient(session, app);
    const pointers = [];
    try {
      await placeClient(env, SCALED_CLIENT, 'HEADLESS-2');
      for (const output of ['HEADLESS-1', 'HEADLESS-2']) pointers.push(await sessionPointer(app.asUser, app.appEnv, app.appEnv.XDG_RUNTIME_DIR, output));
      // wayvnc's pointer of the scaled output moves in its own pixels.
      const pointerAt = (x, y) => (x >= SECOND_X ? { pointer: pointers[1], at: [(x - SECOND_X) * 2, y * 2] } : { pointer: pointers[0], at: [x, y] });
      writeFileSync(join(app.sessionDir, 'shared/screencast-output'), 'HEADLESS-2\n', { mode: 0o644 });
      await startRegion(session, app, env, pointerAt, { region: [SCALED_FROM, SCALED_TO], name: 'wayland-scaled-recording', outputs: 2, countdown: false });
      await switchTo(session, (page) => page.label === 'recording-control', 'the control bar page');
      await untilRecordingPhase(session, 'recording');
      await sleep(RECORDED_MS);

      // The bar, found on an output's own picture by its panel's colour and
      // size, and its stop button clicked with that output's pointer.
      const colours = await waitFor(() => barColours(session), 'the control bar page');
      const stop = await waitFor(
        () =>
          inPage(
            session,
            `const r = document.querySelector('.recording-bar__button--stop:not(:disabled)')?.getBoundingClientRect();
             return r ? [r.left + r.width / 2, r.top + r.height / 2] : null;`,
          ),
        'the stop button',
      );
      let clicked = false;
      for (const [index, output, scale] of [[0, 'HEADLESS-1', 1], [1, 'HEADLESS-2', 2]]) {
        const file = join(env.SHOTS, `wayland-scaled-recording-${output}.png`);
        const shot = await run('grim', ['-o', output, file], env);
        assert.equal(shot.code, 0, shot.err);
        const panel = panelOnScreen(await imagePixels(readFileSync(file)), colours.panel);
        if (!panel || Math.abs(panel.width - colours.rect.width * scale) > 4 * scale) continue;
        await pointers[index].click(Math.round(panel.x + (stop[0] - colours.rect.left) * scale), Math.round(panel.y + (stop[1] - colours.rect.top) * scale));
        clicked = true;
        break;
      }
      assert.ok(clicked, `no output shows the bar's panel ${colours.panel}`);
      // The quick editor is a new window on the bar's page.
      await waitFor(async () => (await swayWindows(env)).some((w) => w.name === EDITOR_TITLE), 'the quick editor window');
      await switchTo(session, (page) => page.label === 'recording-control', 'the quick editor page');
      const { result } = await untilRecordingPhase(session, 'completed');

      const screen = result.tracks.find((track) => track.id === 'screen');
      assert.ok(screen, JSON.stringify(result.tracks));
      const [width, height] = [(SCALED_TO[0] - SCALED_FROM[0]) * 2, (SCALED_TO[1] - SCALED_FROM[1]) * 2];
      assert.deepEqual([screen.widthPixels, screen.heightPixels], [width, height]);
      const frame = await run('ffmpeg', ['-nostdin', '-v', 'error', '-ss', '1', '-i', screen.path, '-frames:v', '1', '-f', 'image2pipe', '-vcodec', 'png', '-'], env, { binary: true });
      assert.equal(frame.code, 0, frame.err);
      const picture = await imagePixels(frame.out);
      const near = (pixel, colour) => pixel.every((v, i) => Math.abs(v - colour[i]) <= 24);
      const isClient = (pixel) => COLOURS.some((hex) => near(pixel, [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16))));
      const split = (SCALED_CLIENT.x - SCALED_FROM[0]) * 2;
      const samples = [[4, 4], [split - 4, height / 2], [split + 4, height / 2], [width - 4, height - 4]];
      assert.deepEqual(
        samples.map(([x, y]) => (x < split ? near(picture.at(x, y), SCALED_BACKGROUND) : isClient(picture.at(x, y)))),
        samples.map(() => true),
        `the background left of x=${split}, the client from there: ${samples.map(([x, y]) => picture.at(x, y)).join(' ')}`,
      );
    } finally {
      for (const pointer of pointers) await pointer.close();
      await client.stop();
    }
  }, (reason) => t.skip(reason), 'sway', { outputs: 2, scales: [1, 2] });
});
