// "Play preview" in the real app over a 60 s 1920x1080 recording laid out as
// the recorder writes it (fragmented MP4, 10 s fragments, system audio and a
// microphone track), with PulseAudio to play into. Pressed with the X pointer,
// the preview must start and then run at the recording's speed: the playhead
// advances about as fast as the wall clock, and the picture on the screen
// changes (testsrc2 draws its running clock). Played to its end, it plays
// again from the start. After the editor sat open a while, the first press
// starts the picture and the sound at once, and each later press after a
// pause plays on.

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { sleep, velmoraBinary, withVelmora } from './harness.mjs';
import { soundLevel } from './desktopTools.mjs';
import { button, clickInEditor, differingBytes, openEditor, screenPixels, screenRect } from './videoEditorDriver.mjs';
import { createLibrary } from './seedHistory.mjs';
import { seedRecording } from './seedRecording.mjs';

// The playhead readout, in seconds, and the page's clock when it was read
// (ms): a loaded WebDriver takes most of a second to carry a read back, so an
// interval timed on this side would not be the one the readouts span.
const readPlayhead = async (session) => {
  const [text, at] = await session.execute(
    'return [document.querySelector(".video-editor__time")?.textContent ?? "", performance.now()];',
  );
  const [m, s] = text.split(' / ')[0].split(':');
  return { seconds: Number(m) * 60 + Number(s), at };
};
const playhead = async (session) => (await readPlayhead(session)).seconds;

const PLAY = '.video-editor__controls button[aria-keyshortcuts="Space"]';

// The editor of `seeded`, opened from the coordinator, with its preview ready to play.
async function openReadyEditor(session, seeded) {
  await session.until(() => session.execute('return !!window.__VELMORA_IPC__;'), 'the coordinator');
  await openEditor(session, seeded);
  await session.until(async () => (await button(session, 'Play preview'))?.disabled === false, 'the preview is ready');
}

test('"Play preview" on a recorder-made recording plays at the recording\'s speed', async () => {
  let seeded;
  await withVelmora(
    async (session, app) => {
      await openReadyEditor(session, seeded);
      const canvas = await screenRect(session, app.env, '[data-testid="preview-canvas"]');
      const before = screenPixels(app.env, canvas);

      await clickInEditor(session, app.env, PLAY);
      const pressed = Date.now();
      // A hang guard: the playhead leaves the start once the picture plays.
      await session.until(async () => (await playhead(session)) > 0, 'the playhead moves', 150);
      assert.equal((await button(session, 'Pause preview'))?.disabled, false, 'the transport offers "Pause preview"');

      const started = await readPlayhead(session);
      const startedWall = Date.now();
      await sleep(Math.max(0, pressed + 1000 - Date.now()));
      const during = screenPixels(app.env, canvas);
      assert.ok(differingBytes(before, during) > 1000, 'the picture on the screen changes while playing');

      // Once started, the preview plays at the recording's speed: three more
      // seconds of the page's clock are about three seconds of the recording.
      await sleep(Math.max(0, startedWall + 3000 - Date.now()));
      const ended = await readPlayhead(session);
      const played = ended.seconds - started.seconds;
      const elapsed = (ended.at - started.at) / 1000;
      assert.ok(played >= elapsed * 0.8 && played <= elapsed * 1.2, `played ${played.toFixed(1)} s of the recording in ${elapsed.toFixed(1)} s`);
      const later = screenPixels(app.env, canvas);
      assert.ok(differingBytes(during, later) > 1000, 'the picture keeps changing');
    },
    {
      args: ['--show-coordinator'],
      pulse: true,
      prepare: async (env) => {
        await createLibrary(velmoraBinary, env);
        seeded = seedRecording(env, {
          durationMs: 60_000,
          systemAudio: true,
          microphone: true,
          systemToneHz: 440,
          microphoneToneHz: 1000,
          recorderLayout: true,
        });
      },
    },
  );
});

test('a preview played to its end plays again from the start at the next "Play preview"', async () => {
  let seeded;
  await withVelmora(
    async (session, app) => {
      await openReadyEditor(session, seeded);
      await clickInEditor(session, app.env, PLAY);
      await session.until(async () => (await playhead(session)) > 0, 'the playhead moves', 150);
      // The whole recording plays, and the transport offers to play it again.
      await session.until(async () => (await button(session, 'Play preview')) && (await playhead(session)) === 6, 'the end of the preview', 200);

      await clickInEditor(session, app.env, PLAY);
      await session.until(async () => {
        const at = await playhead(session);
        return at > 0 && at < 6 && (await button(session, 'Pause preview'))?.disabled === false;
      }, 'the preview playing again from the start', 150);
    },
    {
      args: ['--show-coordinator'],
      pulse: true,
      prepare: async (env) => {
        await createLibrary(velmoraBinary, env);
        seeded = seedRecording(env, { width: 500, height: 300, durationMs: 6000, systemAudio: true, recorderLayout: true });
      },
    },
  );
});

// How long the editor sits open before its first play: a start that waits
// about as long is the fault, whatever the machine's speed.
const OPEN_MS = 12_000;

test('after the editor sat open a while, the first "Play preview" starts picture and sound at once, and after each pause it plays on', async () => {
  let seeded;
  await withVelmora(
    async (session, app) => {
      await openReadyEditor(session, seeded);
      // The sound server's clock for an output that had only been paused ran
      // on from the moment the media loaded, and picture and sound stood
      // still that long at the first play.
      await sleep(OPEN_MS);
      await clickInEditor(session, app.env, PLAY);
      const pressed = Date.now();
      await session.until(async () => (await playhead(session)) > 0, 'the playhead moves', 150);
      const startedMs = Date.now() - pressed;
      assert.ok(startedMs < OPEN_MS / 2, `the preview started ${startedMs} ms after the press, after ${OPEN_MS / 1000} s open`);
      const level = await soundLevel(app.env, 3);
      assert.ok(level > 300, `the recording's tone plays (level ${level.toFixed(0)})`);

      // WebKitGTK may leave the play() after a pause unsettled while the media
      // plays on; the transport and the playhead still follow.
      for (let round = 1; round <= 3; round += 1) {
        await clickInEditor(session, app.env, PLAY);
        await session.until(async () => (await button(session, 'Play preview'))?.disabled === false, `paused (round ${round})`);
        await sleep(1000);
        const pausedAt = await playhead(session);
        await clickInEditor(session, app.env, PLAY);
        await session.until(async () => (await playhead(session)) > pausedAt + 0.2 && (await button(session, 'Pause preview'))?.disabled === false,
          `playing on from ${pausedAt} s (round ${round})`, 150);
      }
    },
    {
      args: ['--show-coordinator'],
      pulse: true,
      prepare: async (env) => {
        await createLibrary(velmoraBinary, env);
        seeded = seedRecording(env, { width: 500, height: 300, durationMs: 30_000, systemAudio: true, recorderLayout: true });
      },
    },
  );
});
