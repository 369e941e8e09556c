// A split made with the X pointer in the real app over a 10 s recording laid
// out as the recorder writes it: a press on the track at about 4 s, then
// "Split at playhead". The two clips continue each other in the source, and
// "Play preview" from the start must play on across the split to the end,
// as it did before it. The Undo that the split offers must be readable on the
// editor's dark face, at rest and under the pointer: its icon at least 3:1
// against the row behind it on the screen.

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { sleep, velmoraBinary, withVelmora } from './harness.mjs';
import { button, clickInEditor, editorWindow, openEditor, project, screenPixels, screenRect, xdotool } from './videoEditorDriver.mjs';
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

// WCAG's relative luminance of an sRGB byte triple.
const luminance = ([r, g, b]) => {
  const linear = (c) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
};

// The contrast on the screen between an icon button's face (its corner
// pixel) and the pixel of its icon that stands out most from it.
function iconContrast(env, rect) {
  const pixels = screenPixels(env, rect);
  const face = luminance(pixels.subarray(0, 3));
  let best = 1;
  for (let i = 0; i + 2 < pixels.length; i += 3) {
    const l = luminance(pixels.subarray(i, i + 3));
    best = Math.max(best, (Math.max(l, face) + 0.05) / (Math.min(l, face) + 0.05));
  }
  return best;
}

const UNDO = '.video-editor__controls .vl-icon-btn';

async function splitAtPlayhead(session, env, seeded) {
  await pressTrack(session, env, 0.4);
  await session.until(async () => (await button(session, 'Split at playhead'))?.disabled === false, 'a playhead inside the clip');
  await clickInEditor(session, env, '.video-editor__controls .vl-btn:not([aria-keyshortcuts])');
  return session.until(() => {
    const clips = project(seeded.editProject).clips;
    return clips.length === 2 ? clips : null;
  }, 'the saved project with two clips');
}

const options = (seed) => ({
  args: ['--show-coordinator'],
  pulse: true,
  prepare: async (env) => {
    await createLibrary(velmoraBinary, env);
    seed(seedRecording(env, { width: 640, height: 430, durationMs: 10_000, systemAudio: true, recorderLayout: true }));
  },
});

test('the Undo a split offers is readable at rest and under the pointer', async () => {
  let seeded;
  await withVelmora(async (session, app) => {
    await session.until(() => session.execute('return !!window.__VELMORA_IPC__;'), 'the coordinator');
    await openEditor(session, seeded);
    await session.until(async () => (await button(session, 'Play preview'))?.disabled === false, 'the preview is ready');
    await splitAtPlayhead(session, app.env, seeded);
    await session.until(() => session.execute(`return document.querySelector(arguments[0])?.disabled === false;`, [UNDO]), 'Undo enabled');
    const undo = await screenRect(session, app.env, UNDO);
    // Away from the button, then over it.
    await xdotool(app.env, ['mousemove', '--sync', String(undo.x + undo.width * 4), String(undo.y - 60)]);
    await sleep(500);
    const resting = iconContrast(app.env, undo);
    await xdotool(app.env, ['mousemove', '--sync', String(undo.x + Math.floor(undo.width / 2)), String(undo.y + Math.floor(undo.height / 2))]);
    await sleep(500);
    // The pointer itself is drawn by the X server only into the cursor plane, not into `import`'s picture.
    const hovered = iconContrast(app.env, undo);
    assert.ok(resting >= 3 && hovered >= 3, `Undo's icon: ${resting.toFixed(2)}:1 at rest, ${hovered.toFixed(2)}:1 under the pointer`);
  }, options((s) => (seeded = s)));
});

test('"Play preview" plays on across a split made at the playhead', async () => {
  let seeded;
  await withVelmora(
    async (session, app) => {
      await session.until(() => session.execute('return !!window.__VELMORA_IPC__;'), 'the coordinator');
      await openEditor(session, seeded);
      await session.until(async () => (await button(session, 'Play preview'))?.disabled === false, 'the preview is ready');

      const split = await splitAtPlayhead(session, app.env, seeded);
      assert.equal(split[0].sourceEndMs, split[1].sourceStartMs, 'the halves continue each other');
      const cutS = split[0].sourceEndMs / 1000;

      await pressTrack(session, app.env, 0.1);
      await session.until(async () => (await playhead(session)) < cutS - 1.5, 'the playhead before the split');
      await clickInEditor(session, app.env, PLAY);
      await session.until(async () => (await playhead(session)) > cutS + 1, `the playhead past the split at ${cutS} s`, 300);
      await session.until(async () => (await button(session, 'Play preview')) && (await playhead(session)) === 10, 'the end of the preview', 300);
    },
    options((s) => (seeded = s)),
  );
});
