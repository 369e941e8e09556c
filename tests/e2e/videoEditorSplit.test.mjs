// A split made with the X pointer in the real app over a 10 s recording laid
// out as the recorder writes it: a press on the track at about 4 s, then
// "Split at playhead". The two clips continue each other in the source, and
// "Play preview" from the start must play on across the split to the end,
// as it did before it.

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { velmoraBinary, withVelmora } from './harness.mjs';
import { button, clickInEditor, editorWindow, openEditor, project, screenRect, xdotool } from './videoEditorDriver.mjs';
import { createLibrary } from './seedHistory.mjs';
import { seedRecording } from './seedRecording.mjs';

const playhead = async (session) => {
  const text = await session.execute('return document.querySelector(".video-editor__time")?.textContent ?? "";');
  const [m, s] = text.split(' / ')[0].split(':');
  return Number(m) * 60 + Number(s);
};

const PLAY = '.video-editor__controls button[aria-keyshortcuts="Space"]';

/** Presses the timeline's track at `fraction` of its width with the X pointer. */
async function pressTrack(session, env, fraction) {
  const track = await screenRect(session, env, '.vt-track');
  const { id } = await editorWindow(env);
  await xdotool(env, ['windowactivate', '--sync', id]);
  await xdotool(env, ['mousemove', '--sync', String(track.x + Math.round(track.width * fraction)), String(track.y + Math.floor(track.height / 2))]);
  await xdotool(env, ['click', '1']);
}

test('"Play preview" plays on across a split made at the playhead', async () => {
  let seeded;
  await withVelmora(
    async (session, app) => {
      await session.until(() => session.execute('return !!window.__VELMORA_IPC__;'), 'the coordinator');
      await openEditor(session, seeded);
      await session.until(async () => (await button(session, 'Play preview'))?.disabled === false, 'the preview is ready');

      await pressTrack(session, app.env, 0.4);
      await session.until(async () => (await button(session, 'Split at playhead'))?.disabled === false, 'a playhead inside the clip');
      await clickInEditor(session, app.env, '.video-editor__controls .vl-btn:not([aria-keyshortcuts])');
      const split = await session.until(() => {
        const clips = project(seeded.editProject).clips;
        return clips.length === 2 ? clips : null;
      }, 'the saved project with two clips');
      assert.equal(split[0].sourceEndMs, split[1].sourceStartMs, 'the halves continue each other');
      const cutS = split[0].sourceEndMs / 1000;

      await pressTrack(session, app.env, 0.1);
      await session.until(async () => (await playhead(session)) < cutS - 1.5, 'the playhead before the split');
      await clickInEditor(session, app.env, PLAY);
      await session.until(async () => (await playhead(session)) > cutS + 1, `the playhead past the split at ${cutS} s`, 300);
      await session.until(async () => (await button(session, 'Play preview')) && (await playhead(session)) === 10, 'the end of the preview', 300);
    },
    {
      args: ['--show-coordinator'],
      pulse: true,
      prepare: async (env) => {
        await createLibrary(velmoraBinary, env);
        seeded = seedRecording(env, { width: 640, height: 430, durationMs: 10_000, systemAudio: true, recorderLayout: true });
      },
    },
  );
});
