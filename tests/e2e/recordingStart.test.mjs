// Recordings started in the real app on a 1920x1080 screen with openbox, with
// the real recorder (velmora-native record) and a private PulseAudio server
// whose null sink gives system audio a source: the start's reply, the control
// bar and the click-through border as the X server sees them, the refusals
// that must leave no window and no folder behind, and a start with Enter
// after a drag in the overlay that ends, once stopped, in the quick editor.
// A second case starts once more under picom.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

import { sleep, WEBKIT_OWN_RENDERER, windowInfo, windowsNamed, withVelmora } from './harness.mjs';
import { dataFolder } from './seedHistory.mjs';
import {
  LIVE_RECORDING_PHASES,
  RECORDING_SETTINGS,
  activeWindow,
  closeOverlaysFromPage,
  invoke,
  openOverlayPage,
  overlayHandles,
  run,
  startTerminal,
  switchTo,
  textOf,
  waitFor,
  xdotool,
} from './desktopTools.mjs';

const BAR = 'Velmora Recording';
const BORDER = 'Velmora Recording Border';
const EDITOR = 'Velmora Editor';
const AREA = { x: 100, y: 100, width: 800, height: 600 };


const recordingFolders = (env) => {
  const folder = join(dataFolder(env), 'recordings');
  return existsSync(folder) ? readdirSync(folder).sort() : [];
};

// The mapped windows titled `name`, with their absolute geometry.
async function mappedWindows(env, name) {
  const found = [];
  for (const id of await windowsNamed(env, name)) {
    const info = await windowInfo(env, id);
    if (info.mapState === 'IsViewable') found.push({ id, ...info });
  }
  return found;
}

// The coordinator takes the focus once it is shown, so the terminals that must
// be active come after it.
const coordinatorShown = (env) =>
  waitFor(async () => (await mappedWindows(env, 'Velmora')).length > 0, 'the coordinator is shown');

async function properties(env, id) {
  const { out } = await run('xprop', ['-id', id], env);
  return out;
}

const sharing = (text) => (text.match(/^_VELMORA_CAPTURE_SHARING\(CARDINAL\) = (\d+)$/m) ?? [])[1];
// openbox keeps a sticky window on every desktop (desktop 0xFFFFFFFF) rather
// than listing _NET_WM_STATE_STICKY, which it does not support.
const onEveryDesktop = (text) =>
  netState(text).includes('_NET_WM_STATE_STICKY') || /^_NET_WM_DESKTOP\(CARDINAL\) = 4294967295$/m.test(text);
const netState = (text) => (text.match(/^_NET_WM_STATE\(ATOM\) = (.*)$/m) ?? [])[1]?.split(', ') ?? [];

// Commands are asked from the page the driver is on: the overlay while it is
// open (a capture link closes the coordinator), then the control bar.
const ask = (session, command, args) => invoke(session, command, args);

async function status(session) {
  const answer = await ask(session, 'recording_status');
  assert.ok(answer.ok, JSON.stringify(answer));
  return answer.value;
}

// Ends a recording the test no longer needs and waits until the provider is free.
async function cancelRecording(session, sessionId) {
  const answer = await ask(session, 'cancel_recording', { sessionId });
  assert.ok(answer.ok, JSON.stringify(answer));
  await waitFor(async () => {
    const now = await status(session);
    return !now || !LIVE_RECORDING_PHASES.includes(now.phase);
  }, 'the cancelled recording ends', 600);
}

test('recording starts in the real app: the reply, the bar, the ring, the refusals and the quick editor', async (t) => {
  await withVelmora(
    async (session, app) => {
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the first window');
      await coordinatorShown(app.env);
      // One terminal lies under the left edge of the recorded area, one far from it.
      const under = await startTerminal(app.env, 'under-the-ring', '80x24+40+250');
      const aside = await startTerminal(app.env, 'aside', '40x10+1300+100');
      const before = recordingFolders(app.env);

      await openOverlayPage(session, app, 'velmora://record/area');
      const displayId = new URL(await session.url()).searchParams.get('displayId');
      assert.ok(displayId, 'the overlay names its display');
      const region = { kind: 'region', displayId, rectPoints: AREA };

      await t.test('refused starts leave no border and no recording folder', async () => {
        const noLongerValid = { code: 'invalidTarget', message: 'The recording selection or action is no longer valid.', recoverable: true };
        const targetChanged = { code: 'invalidTarget', message: 'The selected capture target changed. Select it again.', recoverable: true };
        const cases = [
          // A window target must name its window: the bridge refuses to read it at all.
          { name: 'window without windowId', request: { kind: 'window', displayId, rectPoints: AREA }, refused: /windowId/ },
          { name: 'window not in the context', request: { kind: 'window', displayId, windowId: '0x7fffffff', rectPoints: AREA }, refused: targetChanged },
          { name: 'area beyond the display', request: { ...region, rectPoints: { ...AREA, x: 1800 } }, refused: targetChanged },
          // Settings are checked once the border is shown, which must then close again.
          { name: 'frame rate not offered', request: region, settings: { ...RECORDING_SETTINGS, frameRate: 24 }, refused: noLongerValid },
        ];
        for (const c of cases) {
          const answer = await ask(session, 'start_recording', { request: c.request, settings: c.settings ?? RECORDING_SETTINGS });
          assert.equal(answer.ok, false, c.name);
          if (c.refused instanceof RegExp) assert.match(String(answer.error), c.refused, c.name);
          else assert.deepEqual(answer.error, c.refused, c.name);
          assert.deepEqual(await mappedWindows(app.env, BORDER), [], c.name);
          assert.deepEqual(recordingFolders(app.env), before, c.name);
        }
      });

      let first = null;
      await t.test('a region start answers "starting" at revision 0 and shows the bar and the ring', async () => {
        const answer = await ask(session, 'start_recording', { request: region, settings: RECORDING_SETTINGS });
        assert.ok(answer.ok, JSON.stringify(answer));
        first = answer.value;
        assert.equal(first.phase, 'starting');
        assert.equal(first.revision, 0);
        assert.equal(first.activeDurationMs, 0);
        assert.equal(first.result ?? null, null);
        assert.equal(first.error ?? null, null);

        const [bar] = await waitFor(async () => {
          const shown = await mappedWindows(app.env, BAR);
          return shown.length === 1 ? shown : null;
        }, 'the control bar is mapped');
        assert.deepEqual([bar.width, bar.height, bar.x, bar.y], [460, 96, 1436, 960]);
        const [border] = await mappedWindows(app.env, BORDER);
        assert.ok(border, 'the border is mapped');
        assert.deepEqual([border.width, border.height, border.x, border.y], [800, 600, 100, 100]);

        const barProperties = await properties(app.env, bar.id);
        assert.ok(netState(barProperties).includes('_NET_WM_STATE_ABOVE'), barProperties);
        assert.ok(onEveryDesktop(barProperties), barProperties);
        assert.equal(sharing(barProperties), '0');
        assert.equal(sharing(await properties(app.env, border.id)), '0');

        // The real recorder reports its first frames.
        await waitFor(async () => (await status(session))?.phase === 'recording', 'the recorder records', 600);
        const made = recordingFolders(app.env).filter((name) => !before.includes(name));
        assert.deepEqual(made, [first.sessionId]);
      });

      await t.test('a second start while recording is refused as busy and leaves the running one as it was', async () => {
        const answer = await ask(session, 'start_recording', { request: region, settings: RECORDING_SETTINGS });
        assert.deepEqual(answer, {
          ok: false,
          error: { code: 'recordingBusy', message: 'Another screen recording is already active.', recoverable: true },
        });
        // The running recording keeps its ring, and no second one appears.
        await sleep(500);
        const borders = await mappedWindows(app.env, BORDER);
        assert.deepEqual(borders.map((b) => [b.width, b.height, b.x, b.y]), [[800, 600, 100, 100]]);
        assert.equal((await mappedWindows(app.env, BAR)).length, 1);
        const now = await status(session);
        assert.equal(now.sessionId, first.sessionId);
        assert.equal(now.phase, 'recording');
        assert.deepEqual(recordingFolders(app.env).filter((name) => !before.includes(name)), [first.sessionId]);
        await cancelRecording(session, first.sessionId);
      });

      // The overlay of the refusals goes; the next start is the user's own.
      // The close runs once the script has answered, as it ends this very page.
      await closeOverlaysFromPage(session);
      await waitFor(async () => (await overlayHandles(session)).length === 0, 'the overlay closes');

      await t.test('Enter after a dragged area gives "Starting in 3"; clicks pass the ring; a stop gives the editor', async () => {
        await openOverlayPage(session, app, 'velmora://record/area');
        await xdotool(app.env, 'mousemove', '100', '100', 'mousedown', '1');
        for (const [x, y] of [[300, 250], [600, 500], [900, 700]]) await xdotool(app.env, 'mousemove', String(x), String(y));
        await xdotool(app.env, 'mouseup', '1');
        await sleep(200);
        // The key may reach the page before the release does (WebKit queues
        // them apart); either way the release of the drag starts it.
        await xdotool(app.env, 'key', 'Return');
        assert.equal(await session.until(() => textOf(session, '.capture-recording-countdown__title'), 'the countdown'), 'Starting in 3');

        // Once the recorder records, the page closes its overlays.
        await waitFor(async () => (await overlayHandles(session)).length === 0, 'the overlay closes at "recording"', 600);
        await switchTo(session, (page) => page.label === 'recording-control', 'the control bar page');
        const recording = await waitFor(async () => {
          const now = await status(session);
          return now?.phase === 'recording' && now.sessionId !== first.sessionId ? now : null;
        }, 'the second recording records', 600);
        const [border] = await waitFor(async () => {
          const shown = await mappedWindows(app.env, BORDER);
          return shown.length === 1 ? shown : null;
        }, 'the border of the dragged area');
        assert.deepEqual([border.width, border.height, border.x, border.y], [800, 600, 100, 100]);

        // The ring is drawn over the terminal, and a click on it reaches the terminal.
        await xdotool(app.env, 'windowactivate', '--sync', String(aside.id));
        await waitFor(async () => (await activeWindow(app.env)) === aside.id, 'the other terminal is active');
        await xdotool(app.env, 'mousemove', '101', '300', 'click', '1');
        await waitFor(async () => (await activeWindow(app.env)) === under.id, 'the click on the ring reaches the terminal');

        const stopped = await ask(session, 'stop_recording', { sessionId: recording.sessionId });
        assert.ok(stopped.ok, JSON.stringify(stopped));
        const completed = await waitFor(async () => {
          const now = await status(session);
          if (now?.phase === 'failed') throw new Error(`the recording failed: ${JSON.stringify(now.error)}`);
          return now?.phase === 'completed' ? now : null;
        }, 'the recording completes', 1200);
        assert.ok(completed.result, 'a completed recording names its result');

        // The bar itself becomes the quick editor: shared with captures, framed by
        // the window manager, and at 720x480 (the most it takes on this screen).
        const [editor] = await waitFor(async () => {
          const shown = await mappedWindows(app.env, EDITOR);
          return shown.length === 1 ? shown : null;
        }, 'the quick editor', 600);
        const sized = await waitFor(async () => {
          const info = await windowInfo(app.env, editor.id);
          return info.width === 720 && info.height === 480 ? info : null;
        }, 'the quick editor takes its size', 150).catch(async () => windowInfo(app.env, editor.id));
        assert.deepEqual([sized.width, sized.height], [720, 480]);
        assert.deepEqual(await windowsNamed(app.env, BAR), []);
        const editorProperties = await properties(app.env, editor.id);
        assert.equal(sharing(editorProperties), '1');
        assert.ok(!netState(editorProperties).includes('_NET_WM_STATE_ABOVE'), editorProperties);
        const frame = (editorProperties.match(/^_NET_FRAME_EXTENTS\(CARDINAL\) = (.*)$/m) ?? [])[1];
        assert.ok(frame && frame.split(', ').map(Number)[2] > 0, `a title bar: ${frame}`);
        // The bar was pinned by equal minimum and maximum sizes; the editor is not.
        const size = (which) => (editorProperties.match(new RegExp(`program specified ${which} size: (\\d+) by (\\d+)`)) ?? []).slice(1).join('x');
        assert.notEqual(size('minimum'), size('maximum'), editorProperties);
        assert.deepEqual(await windowsNamed(app.env, BORDER), []);

        // The editor fits the window it opens in: the timeline, Export and
        // Delete lie inside the page without scrolling, at the opening size
        // and at the least one the window allows.
        await switchTo(session, (page) => page.label === 'recording-control', 'the quick editor page');
        await waitFor(() => session.execute('return !!document.querySelector(".vt-track");'), 'the timeline', 600);
        const layoutAt = async (width, height) => {
          await xdotool(app.env, 'windowsize', '--sync', String(editor.id), String(width), String(height));
          return waitFor(() => session.execute(
            `if (window.innerWidth !== arguments[0] || window.innerHeight !== arguments[1]) return null;
             const main = document.querySelector('main.video-editor');
             const rect = (el) => { const r = el?.getBoundingClientRect(); return r ? [r.left, r.top, r.right, r.bottom].map(Math.round) : null; };
             const button = (text) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text);
             return {
               scrolled: main.scrollHeight > main.clientHeight,
               timeline: rect(document.querySelector('.vt-track')),
               exportVideo: rect(button('Export video')),
               remove: rect(button('Delete')),
               preview: rect(document.querySelector('[data-testid="preview-canvas"]')),
             };`,
            [width, height],
          ), `the quick editor laid out at ${width}x${height}`);
        };
        for (const [width, height] of [[720, 480], [600, 360]]) {
          const laid = await layoutAt(width, height);
          const label = `${width}x${height}: ${JSON.stringify(laid)}`;
          assert.equal(laid.scrolled, false, label);
          for (const part of ['timeline', 'exportVideo', 'remove', 'preview']) {
            const [left, top, right, bottom] = laid[part] ?? [];
            assert.ok(left >= 0 && top >= 0 && right <= width && bottom <= height && right > left && bottom > top, `${part} at ${label}`);
          }
          // The preview keeps a usable picture rather than a sliver.
          assert.ok(laid.preview[3] - laid.preview[1] >= 80, `preview height at ${label}`);
        }
      });
    },
    { screen: '1920x1080', pulse: true, args: ['--show-coordinator'] },
  );
});

// The same region start under picom, where both windows take an RGBA visual
// for their transparent pages (with WebKit's own renderer, which composites):
// the bar keeps its corner and marks, and a click on the ring still reaches
// the terminal below.
test('under a compositing manager the bar and the ring keep their places, marks and click-through', async () => {
  await withVelmora(
    async (session, app) => {
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the first window');
      await coordinatorShown(app.env);
      const under = await startTerminal(app.env, 'under-the-ring', '80x24+40+250');
      const aside = await startTerminal(app.env, 'aside', '40x10+1300+100');
      await openOverlayPage(session, app, 'velmora://record/area');
      const displayId = new URL(await session.url()).searchParams.get('displayId');
      const answer = await ask(session, 'start_recording', { request: { kind: 'region', displayId, rectPoints: AREA }, settings: RECORDING_SETTINGS });
      assert.ok(answer.ok, JSON.stringify(answer));

      const [bar] = await waitFor(async () => {
        const shown = await mappedWindows(app.env, BAR);
        return shown.length === 1 ? shown : null;
      }, 'the control bar is mapped');
      const [border] = await mappedWindows(app.env, BORDER);
      assert.ok(border, 'the border is mapped');
      assert.deepEqual([bar.width, bar.height, bar.x, bar.y], [460, 96, 1436, 960]);
      assert.deepEqual([border.width, border.height, border.x, border.y], [800, 600, 100, 100]);
      for (const window of [bar, border]) {
        const { out } = await run('xwininfo', ['-id', window.id], app.env);
        assert.match(out, /^\s*Depth: 32$/m, out);
        assert.equal(sharing(await properties(app.env, window.id)), '0');
      }
      assert.ok(netState(await properties(app.env, bar.id)).includes('_NET_WM_STATE_ABOVE'));
      await waitFor(async () => (await status(session))?.phase === 'recording', 'the recorder records', 600);

      // The overlay covers the screen: it goes first, as after a start of its own.
      await closeOverlaysFromPage(session);
      await waitFor(async () => (await overlayHandles(session)).length === 0, 'the overlay closes');
      await switchTo(session, (page) => page.label === 'recording-control', 'the control bar page');
      await xdotool(app.env, 'windowactivate', '--sync', String(aside.id));
      await waitFor(async () => (await activeWindow(app.env)) === aside.id, 'the other terminal is active');
      await xdotool(app.env, 'mousemove', '101', '300', 'click', '1');
      await waitFor(async () => (await activeWindow(app.env)) === under.id, 'the click on the ring reaches the terminal');
      await cancelRecording(session, answer.value.sessionId);
    },
    { screen: '1920x1080', pulse: true, compositor: true, env: WEBKIT_OWN_RENDERER, args: ['--show-coordinator'] },
  );
});
