// The paused preview in the real app over an 8 s recording with a microphone
// (testsrc2, whose picture changes every frame): the playhead is put at about
// 4 s with a press on the track, then "Clear narration" is chosen in the
// narration panel with the X pointer. Once the prepared narration media is in
// the preview, the picture on the screen is still the frame under the
// playhead, as it was with the original audio, not the media's first frame.

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { velmoraBinary, withVelmora } from './harness.mjs';
import { button, clickInEditor, differingBytes, editorWindow, openEditor, pressInEditor, project, screenRect, stillPixels, xdotool } from './videoEditorDriver.mjs';
import { createLibrary } from './seedHistory.mjs';
import { seedRecording } from './seedRecording.mjs';

const playhead = async (session) => {
  const text = await session.execute('return document.querySelector(".video-editor__time")?.textContent ?? "";');
  const [m, s] = text.split(' / ')[0].split(':');
  return Number(m) * 60 + Number(s);
};

/** Presses the timeline's track at `fraction` of its width with the X pointer. */
async function pressTrack(session, env, fraction) {
  const track = await screenRect(session, env, '.vt-track');
  const { id } = await editorWindow(env);
  await xdotool(env, ['windowactivate', '--sync', id]);
  await xdotool(env, ['mousemove', '--sync', String(track.x + Math.round(track.width * fraction)), String(track.y + Math.floor(track.height / 2))]);
  await xdotool(env, ['click', '1']);
}

// The preview's picture once it has stood still, a two-hundredth of it aside.
const stillPicture = (env, rect) => stillPixels(env, rect, { tolerance: 1 / 200, what: 'the preview' });

test('with "Clear narration" chosen, the paused preview still shows the frame under the playhead', async () => {
  let seeded;
  await withVelmora(
    async (session, app) => {
      await session.until(() => session.execute('return !!window.__VELMORA_IPC__;'), 'the coordinator');
      await openEditor(session, seeded);
      await session.until(async () => (await button(session, 'Play preview'))?.disabled === false, 'the preview is ready');

      const canvas = await screenRect(session, app.env, '[data-testid="preview-canvas"]');
      const first = await stillPicture(app.env, canvas);
      await pressTrack(session, app.env, 0.5);
      await session.until(async () => Math.abs((await playhead(session)) - 4) < 0.5, 'the playhead at about 4 s');
      const original = await stillPicture(app.env, canvas);
      // testsrc2 moves only a few things: this much differs between 0 s and 4 s.
      const moved = differingBytes(first, original);
      assert.ok(moved > 1000, `the frames at 0 s and 4 s differ in ${moved} bytes`);
      const at = await playhead(session);

      await clickInEditor(session, app.env, 'button[data-tool="audio"]');
      await session.until(() => session.execute('return !!document.querySelector(\'.video-editor__inspector:not([hidden]) input[type="radio"]\');'), 'the narration panel');
      await clickInEditor(session, app.env, '.video-editor__inspector:not([hidden]) label:nth-of-type(2) input[type="radio"]');
      await session.until(() => project(seeded.editProject).narrationAudio?.strength === 0.5, 'the saved narration treatment');
      await session.until(async () => (await button(session, 'Compare original'))?.disabled === false, 'the narration audio is ready', 1200);
      // Escape in the inspector closes the tool, so nothing covers the picture.
      await pressInEditor(session, app.env, 'Escape');
      await session.until(() => session.execute('return !document.querySelector(".video-editor__inspector:not([hidden])");'), 'the tool closed');

      assert.equal(await playhead(session), at, 'the playhead stays');
      const narrated = await stillPicture(app.env, canvas);
      const differing = differingBytes(original, narrated);
      assert.ok(differing < moved / 5, `the picture changed in ${differing} bytes, ${moved} between 0 s and 4 s`);
    },
    {
      args: ['--show-coordinator'],
      pulse: true,
      prepare: async (env) => {
        await createLibrary(velmoraBinary, env);
        seeded = seedRecording(env, { width: 640, height: 360, durationMs: 8000, microphone: true, recorderLayout: true });
      },
    },
  );
});
