// The video editor in the real app over a seeded 5 s 1920x1080 recording
// with system audio (440 Hz) and a microphone (1000 Hz), reopened from the
// history: the project the first opening writes, the footer's "Original" that
// drops the narration treatment and is saved to edit-project.json, and
// Control+Return exporting through the GTK save dialog into a file ffprobe
// reads back (its default audio track the mix of both tones), filed in the
// history as a video export. velmora runs from a folder where its
// `velmora-native` is a script that holds every narration preparation until the
// test ends: the footer offers "Original" only while the narration audio is not
// ready, and a 5 s recording's preparation can finish before a loaded machine's
// WebDriver has read the footer once.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { sleep, velmoraBinary, windowsNamed, withVelmora } from './harness.mjs';
import { button, openEditor, project, velmoraWithHelper, xdotool } from './videoEditorDriver.mjs';
import { createLibrary, sqlite } from './seedHistory.mjs';
import { audioStreams, probe, seedRecording, toneLevel } from './seedRecording.mjs';

const statusLine = (session) => session.execute('return document.querySelector(".video-editor__status")?.textContent ?? null;');

// The project reader keeps integers and floats apart, so the stored text is
// edited in place rather than parsed and written again (which would turn 1.0 into 1).
const ADDED_OVERLAYS =
  '{"kind":"zoom","id":"zoom-1","startMs":1000,"endMs":3000,"center":{"x":0.5,"y":0.5},"scale":2.0},' +
  '{"kind":"redaction","id":"redaction-1","startMs":0,"endMs":5000,"mode":"solid",' +
  '"rect":{"x":0.4,"y":0.4,"width":0.2,"height":0.2},"strength":24.0,"color":"#FF0000","tracking":null}';
function withEdits(text) {
  const trimmed = text.trimEnd();
  assert.ok(trimmed.endsWith('}') && !trimmed.includes('"narrationAudio"'));
  const overlays = trimmed.includes('"overlays":[]')
    ? trimmed.replace('"overlays":[]', `"overlays":[${ADDED_OVERLAYS}]`)
    : trimmed.replace('"overlays":[', `"overlays":[${ADDED_OVERLAYS},`);
  return `${overlays.slice(0, -1)},"narrationAudio":{"strength":0.5}}\n`;
}

// velmora with a `velmora-native` that passes every command to the real
// helper, a narration preparation only once the folder is gone (or after two
// minutes, so no script outlives a test that ended badly).
function heldNarrationPrograms() {
  return velmoraWithHelper('.narration-e2e-', (helper, folder) => {
    writeFileSync(
      helper,
      `#!/bin/sh
if [ "$1" = prepare-narration ]; then
  n=0
  while [ -d '${folder}' ] && [ $n -lt 1200 ]; do sleep 0.1; n=$((n + 1)); done
fi
exec '${join(dirname(velmoraBinary), 'velmora-native')}' "$@"
`,
    );
    chmodSync(helper, 0o755);
  });
}

test('the video editor: "Original" is saved, and Control+Return exports through the save dialog', async (t) => {
  const programs = heldNarrationPrograms();
  t.after(() => rmSync(programs.folder, { recursive: true, force: true }));
  let seeded;
  await withVelmora(
    async (session, app) => {
      await session.until(() => session.execute('return !!window.__VELMORA_IPC__;'), 'the coordinator');
      await openEditor(session, seeded);
      // The first opening builds the project from the recording and stores it.
      await session.until(() => existsSync(seeded.editProject), 'edit-project.json');
      const first = project(seeded.editProject);
      assert.equal(first.source.durationMs, 5000);
      assert.deepEqual([first.source.widthPixels, first.source.heightPixels], [1920, 1080]);
      assert.deepEqual(first.outputVersions.map((v) => v.name), ['Original']);

      // A zoom, a solid redaction and a narration treatment, as a later session would have left them.
      // Written once the editor is gone, so nothing it saves on its way out lands after.
      await session.call('DELETE', '/window');
      await session.until(async () => (await windowsNamed(app.env, 'Velmora Editor')).length === 0, 'the editor closes');
      await sleep(500);
      writeFileSync(seeded.editProject, withEdits(readFileSync(seeded.editProject, 'utf8')));
      await openEditor(session, seeded);

      // While the narration is not ready (its preparation held) the export waits; "Original" drops the treatment.
      assert.equal((await button(session, 'Export video')).disabled, true);
      // The narration panel has an "Original" of its own, which may render first.
      const footerOriginal = () =>
        session.execute(
          `const b = [...document.querySelectorAll('.video-editor__footer button')].find((b) => b.textContent.trim() === 'Original');
           return b ? { disabled: b.disabled } : null;`,
        );
      const original = await session.until(footerOriginal, 'the footer\'s "Original"');
      assert.equal(original.disabled, false);
      await session.execute(
        `[...document.querySelectorAll('.video-editor__footer button')].find((b) => b.textContent.trim() === 'Original').click();`,
      );
      await session.until(() => {
        const saved = project(seeded.editProject);
        return saved.revision > first.revision && saved.narrationAudio === undefined ? saved : null;
      }, 'the saved project without the narration treatment');
      const saved = project(seeded.editProject);
      assert.deepEqual(saved.overlays.filter((o) => o.kind !== 'interaction').map((o) => o.id), ['zoom-1', 'redaction-1']);
      await session.until(async () => (await button(session, 'Export video'))?.disabled === false, 'the export is enabled');

      // Control+Return from the keyboard, then a path typed into the save dialog.
      const [editor] = await session.until(async () => {
        const ids = await windowsNamed(app.env, 'Velmora Editor');
        return ids.length > 0 ? ids : null;
      }, 'the editor window');
      await xdotool(app.env, ['windowactivate', '--sync', editor]);
      await xdotool(app.env, ['key', '--clearmodifiers', 'ctrl+Return']);
      const [dialog] = await session.until(async () => {
        const ids = await windowsNamed(app.env, 'Export edited video');
        return ids.length > 0 ? ids : null;
      }, 'the save dialog');
      const output = join(app.env.HOME, 'Exported edit.mp4');
      await xdotool(app.env, ['windowactivate', '--sync', dialog]);
      await xdotool(app.env, ['key', '--clearmodifiers', 'ctrl+a']);
      await xdotool(app.env, ['type', '--delay', '20', output]);
      await xdotool(app.env, ['key', 'Return']);

      await session.until(async () => (await statusLine(session)) === 'Exporting…', 'the footer shows "Exporting…"');
      await session.until(async () => (await statusLine(session)) === 'Exported', 'the footer shows "Exported"', 1800);
      const exported = probe(output);
      assert.deepEqual([exported.width, exported.height], [1920, 1080]);
      assert.ok(Math.abs(exported.durationMs - 5000) <= 30, `duration ${exported.durationMs} ms`);
      // One audio track, default, the mix a player plays by itself: both the
      // system audio's 440 Hz and the microphone's 1000 Hz.
      assert.deepEqual(audioStreams(output).map((s) => s.default), [true]);
      const heard = (map, hz) => toneLevel(output, map, hz, { fromS: 1, seconds: 3 });
      assert.ok(heard('0:a:0', 440) > 0.05 && heard('0:a:0', 1000) > 0.05, `mix: 440 Hz ${heard('0:a:0', 440)}, 1000 Hz ${heard('0:a:0', 1000)}`);
      await session.until(
        () => sqlite(app.env, `SELECT count(*) FROM history_items WHERE kind = 'videoExport' AND source_session_id = '${seeded.sessionId}';`).trim() === '1',
        'the videoExport history row',
      );
    },
    {
      binary: programs.binary,
      args: ['--show-coordinator'],
      prepare: async (env) => {
        await createLibrary(velmoraBinary, env);
        seeded = seedRecording(env, { systemAudio: true, microphone: true, systemToneHz: 440, microphoneToneHz: 1000 });
      },
    },
  );
});
