// The video editor's preview in the real app, over an 8 s 1280x720 testsrc2
// recording cut to [0,2000] and [4000,6000]. The clip paints a magenta block
// in its top-left corner through the cut passage (source 2-4 s) and a cyan one
// after it (4-6 s), so a pixel read of the playing <video> tells a cut frame
// from a kept one. Playback must hop the cut; a solid redaction under a plain
// 2x zoom must cover the same part of the picture the export would; and a
// recording that goes missing must show the media error, with "Retry" picking
// up again at the playhead once it is back.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, renameSync, writeFileSync } from 'node:fs';

import { sleep, velmoraBinary, withVelmora } from './harness.mjs';
import { button, clickButton, openEditor, pressInEditor } from './videoEditorDriver.mjs';
import { createLibrary } from './seedHistory.mjs';
import { seedRecording } from './seedRecording.mjs';

const MARKS =
  "drawbox=x=0:y=0:w=160:h=90:color=0xFF00FF:t=fill:enable='gte(t,2)*lt(t,4)'," +
  "drawbox=x=0:y=0:w=160:h=90:color=0x00FFFF:t=fill:enable='gte(t,4)*lt(t,6)'";

// The stored text is edited in place: the project reader keeps 1.0 and 1 apart.
const OVERLAYS =
  '{"kind":"zoom","id":"zoom-1","startMs":0,"endMs":2000,"center":{"x":0.5,"y":0.5},"scale":2.0},' +
  '{"kind":"redaction","id":"redaction-1","startMs":0,"endMs":4000,"mode":"solid",' +
  '"rect":{"x":0.4,"y":0.4,"width":0.2,"height":0.2},"strength":24.0,"color":"#FF0000","tracking":null}';
// Replaces the array that follows `"name":` in a project text through `edit(arrayText)`.
function editArray(text, name, edit) {
  const open = text.indexOf('[', text.indexOf(`"${name}":`));
  let depth = 0;
  for (let close = open; close < text.length; close += 1) {
    if (text[close] === '[') depth += 1;
    if (text[close] === ']' && --depth === 0) return text.slice(0, open) + edit(text.slice(open, close + 1)) + text.slice(close + 1);
  }
  throw new Error(`no "${name}" array`);
}
function cutAndCovered(text) {
  const cut = editArray(text, 'clips', (clips) => {
    assert.equal(JSON.parse(clips).length, 1, 'the project has one clip');
    const clip = clips.slice(1, -1).trim();
    const piece = (id, start, end) =>
      clip.replace(/"id":\s*"[^"]*"/, `"id":"${id}"`).replace(/"sourceStartMs":\s*\d+/, `"sourceStartMs":${start}`).replace(/"sourceEndMs":\s*\d+/, `"sourceEndMs":${end}`);
    return `[${piece('clip-a', 0, 2000)},${piece('clip-b', 4000, 6000)}]`;
  });
  // Effects made for the whole recording (the interaction layer) end with the shorter output.
  return editArray(cut, 'overlays', (overlays) => {
    const kept = overlays.replace(/"endMs":\s*(\d+)/g, (_, end) => `"endMs":${Math.min(Number(end), 4000)}`);
    return kept.slice(1, -1).trim() === '' ? `[${OVERLAYS}]` : `[${OVERLAYS},${kept.slice(1)}`;
  });
}

// Records, on every animation frame while the page plays, the source time of
// the preview's video, the playhead and the colour of the corner block.
const START_SAMPLING = `
  const video = document.querySelector('.video-editor__zoom > video');
  const canvas = document.createElement('canvas');
  canvas.width = 4; canvas.height = 4;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  const readout = () => document.querySelector('.video-editor__time').textContent.split(' / ')[0];
  const seconds = (text) => { const [m, s] = text.split(':'); return Number(m) * 60 + Number(s); };
  window.__samples = [];
  const sample = () => {
    if (!video.paused && video.readyState >= 2) {
      context.drawImage(video, 0, 0, 160, 90, 0, 0, 4, 4);
      const [r, g, b] = context.getImageData(2, 2, 1, 1).data;
      const colour = r > 180 && g < 90 && b > 180 ? 'magenta' : r < 90 && g > 180 && b > 180 ? 'cyan' : 'other';
      window.__samples.push({ sourceS: video.currentTime, outputS: seconds(readout()), colour });
    }
    window.__sampling = requestAnimationFrame(sample);
  };
  window.__sampling = requestAnimationFrame(sample);`;

const readout = (session) => session.execute('return document.querySelector(".video-editor__time")?.textContent ?? null;');
const previewState = (session) =>
  session.execute(`const state = document.querySelector('.video-editor__preview-state');
    return state ? state.textContent : null;`);

test('the preview hops the cut, keeps a redaction over the zoomed content, and recovers a missing recording', async () => {
  let seeded;
  await withVelmora(
    async (session, app) => {
      await session.until(() => session.execute('return !!window.__VELMORA_IPC__;'), 'the coordinator');
      await openEditor(session, seeded);
      await session.until(() => existsSync(seeded.editProject), 'edit-project.json');
      await session.call('DELETE', '/window');
      await sleep(500);
      writeFileSync(seeded.editProject, cutAndCovered(readFileSync(seeded.editProject, 'utf8')));
      await openEditor(session, seeded);
      await session.until(async () => (await readout(session)) === '00:00.0 / 00:04.0', 'the cut project');
      await session.until(async () => (await button(session, 'Play preview'))?.disabled === false, 'the preview is ready').catch(async (error) => {
        const media = await session.execute(`const v = document.querySelector('.video-editor__zoom > video');
          return { state: document.querySelector('.video-editor__preview-state')?.textContent, src: v?.src, ready: v?.readyState,
            network: v?.networkState, error: v?.error?.code, message: v?.error?.message };`);
        throw new Error(`${error.message}: ${JSON.stringify(media)}`);
      });

      // Space plays from the start through to the end of the output.
      await session.execute(`document.activeElement?.blur(); ${START_SAMPLING}`);
      await pressInEditor(session, app.env, 'space');
      await session.until(() => button(session, 'Pause preview'), 'playback');
      await session.until(() => button(session, 'Play preview'), 'the end of playback');
      const samples = await session.execute('cancelAnimationFrame(window.__sampling); return window.__samples;');
      // How many frames a busy machine lets the page sample is not fixed; what
      // each sample shows is: never the cut passage, and past output 2 s the
      // second clip, whose source time runs 2 s ahead of the output. The hop
      // is made on the page's next frame, so on a starved machine the media
      // clock may pass the clip's end by a frame or a few before the seek:
      // what must never come is a picture of the cut (its magenta block).
      const cut = samples.filter((s) => s.colour === 'magenta');
      assert.deepEqual(cut, [], 'no frame from the cut passage');
      assert.ok(samples.some((s) => s.outputS < 2 && s.colour === 'other' && s.sourceS < 2), 'the first clip played');
      const second = samples.filter((s) => s.outputS >= 2 && s.colour !== 'other');
      assert.ok(second.length > 0, `the second clip played: ${JSON.stringify(samples)}`);
      for (const s of second) {
        assert.equal(s.colour, 'cyan', JSON.stringify(s));
        assert.ok(s.sourceS >= 4 && Math.abs(s.sourceS - s.outputS - 2) <= 0.5, `output ${s.outputS} s shows source ${s.sourceS} s`);
      }

      // At 1 s the 2x zoom about the centre doubles the redaction around it: 30 % to 70 % of the picture.
      await session.execute(`document.activeElement?.blur();`);
      // Thirty frames of 1/30 s from the start.
      await pressInEditor(session, app.env, ['Home', ...Array(30).fill('Right')].join(' '));
      await session.until(async () => (await readout(session))?.startsWith('00:01.0'), 'the playhead at 1 s');
      const covered = await session.execute(`
        const content = document.querySelector('[data-testid="preview-content"]').getBoundingClientRect();
        const boxes = [...document.querySelectorAll('[data-testid="preview-redaction"]')];
        return boxes.map((element) => {
          const r = element.getBoundingClientRect();
          return { colour: getComputedStyle(element).backgroundColor,
            left: (r.left - content.left) / content.width, right: (r.right - content.left) / content.width,
            top: (r.top - content.top) / content.height, bottom: (r.bottom - content.top) / content.height };
        });`);
      assert.equal(covered.length, 1);
      assert.equal(covered[0].colour, 'rgb(255, 0, 0)');
      for (const [edge, expected] of [['left', 0.3], ['right', 0.7], ['top', 0.3], ['bottom', 0.7]]) {
        assert.ok(Math.abs(covered[0][edge] - expected) < 0.01, `${edge} at ${covered[0][edge]}`);
      }

      // The recording goes away: the preview says so and offers "Retry". WebKitGTK's
      // player keeps its own on-disk copy of media it has played (GStreamer's
      // download buffering), so a recording renamed away mid-session goes unseen
      // until the media is read again; the reload here stands for that next read.
      const away = `${seeded.recording}.away`;
      renameSync(seeded.recording, away);
      await session.execute(`document.querySelector('.video-editor__zoom > video').load();`);
      await session.until(async () => (await previewState(session))?.startsWith('Preview unavailable.'), 'the media error');
      assert.equal((await button(session, 'Retry'))?.disabled, false);
      assert.equal((await button(session, 'Play preview'))?.disabled, true);
      renameSync(away, seeded.recording);
      const playhead = await readout(session);
      assert.equal(await clickButton(session, 'Retry'), true);
      await session.until(async () => (await button(session, 'Play preview'))?.disabled === false, 'the preview again');
      assert.equal(await readout(session), playhead);
      const resumedAt = await session.until(
        () => session.execute(`const v = document.querySelector('.video-editor__zoom > video');
          return v.readyState >= 1 && !v.seeking ? v.currentTime : null;`),
        'the reloaded video',
      );
      assert.ok(Math.abs(resumedAt - 1) < 0.05, `the reloaded video is at ${resumedAt} s`);
    },
    {
      args: ['--show-coordinator'],
      prepare: async (env) => {
        await createLibrary(velmoraBinary, env);
        seeded = seedRecording(env, { width: 1280, height: 720, durationMs: 8000, filter: MARKS });
      },
    },
  );
});
