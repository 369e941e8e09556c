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
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { invoke, run, switchTo, untilRecordingPhase, waitFor } from './desktopTools.mjs';
import { sleep } from './harness.mjs';
import { checkRecordedChange, openRecordOverlay, startRecordingTest } from './recordingTools.mjs';
import { withWaylandVelmora } from './waylandSession.mjs';
import { sessionPointer } from './waylandPointer.mjs';
import { portalTurn, screenshot, swayWindows } from './waylandTools.mjs';

const COLOURS = ['c03030', '3050c0'];
const CLIENT_RECT = { x: 700, y: 200, width: 800, height: 600 };
// The region, inside the client.
const FROM = [800, 300];
const TO = [1200, 600];
const RECORDED_MS = 5000;

const inPage = (session, script) => session.execute(script);

// One recording by the session's input: the command, a drag, Enter, five
// seconds (spent by `during`), the stop button. Answers the completed result.
async function recordRegion(session, app, env, pointer, during = () => sleep(RECORDED_MS)) {
  const release = await portalTurn();
  try {
    await openRecordOverlay(session, app);
  } finally {
    await release();
  }
  await sleep(300);
  await pointer.drag(FROM, TO);
  await sleep(300);
  await screenshot(env, 'wayland-recording-region');
  // The first key of a session's first call is lost: a harmless one goes first.
  await run('wtype', ['-k', 'Shift_L'], env);
  await run('wtype', ['-k', 'Return'], env);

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
  await pointer.click(bar.rect.x + x, bar.rect.y + y);
  const completed = await untilRecordingPhase(session, 'completed');
  return completed.result;
}

test('in a Wayland session a recorded region of a changing client shows the change, and the second recording asks nothing', async (t) => {
  await withWaylandVelmora(async (session, app) => {
    const { env, client } = await startRecordingTest(session, app, COLOURS);
    let pointer = null;
    try {
      await waitFor(async () => client.output.includes('shown') && (await swayWindows(env)).some((w) => w.name === 'velmora-colour-client'), 'the test client');
      const placed = await run('swaymsg', [
        `[title="velmora-colour-client"] fullscreen disable, floating enable, resize set ${CLIENT_RECT.width} ${CLIENT_RECT.height}, move position ${CLIENT_RECT.x} ${CLIENT_RECT.y}`,
      ], env);
      assert.equal(placed.code, 0, placed.err);
      pointer = await sessionPointer(app.asUser, app.appEnv, app.appEnv.XDG_RUNTIME_DIR);

      const grant = join(app.appEnv.HOME, '.local/state/velmora/screencast-grant');
      // The chooser, the bed's stand-in for the person, counts each time it is asked.
      const asked = () => {
        const file = join(app.sessionDir, 'shared/screencast-asked');
        return existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean).length : 0;
      };
      const first = await recordRegion(session, app, env, pointer);
      await checkRecordedChange(first, app, env, { colours: COLOURS, size: [TO[0] - FROM[0], TO[1] - FROM[1]], recordedMs: RECORDED_MS });

      // The first recording asked once and kept the grant; the second hands
      // it back and asks nothing.
      assert.equal(asked(), 1);
      assert.ok(existsSync(grant), 'no screen grant was kept');
      const second = await recordRegion(session, app, env, pointer);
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
      const result = await recordRegion(session, app, env, pointer, async () => {
        for (const [x, y] of stops) {
          await pointer.move(x, y);
          await sleep(800);
          await pointer.click(x, y);
          await run('wtype', ['-M', 'ctrl', '-M', 'shift', '-k', 'k', '-m', 'shift', '-m', 'ctrl'], env);
          await sleep(800);
        }
        await sleep(RECORDED_MS - stops.length * 1600);
      });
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
