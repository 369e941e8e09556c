// An export that cannot be written, in the real app: Control+Return in the
// editor of a seeded 3 s recording, then a destination the GTK save dialog
// accepts but nothing may be written to (/proc/sys), typed from the X
// keyboard. The render runs, the copy fails, and the footer says that the
// edited video could not be exported, not that some operation failed; no file
// appears at the destination.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';

import { velmoraBinary, windowsNamed, withVelmora } from './harness.mjs';
import { button, openEditor, pressInEditor, xdotool } from './videoEditorDriver.mjs';
import { createLibrary } from './seedHistory.mjs';
import { seedRecording } from './seedRecording.mjs';

const errorLine = (session) => session.execute('return document.querySelector(".video-editor__footer [role=alert]")?.textContent ?? null;');

test('an export to a folder that cannot be written says the video could not be exported', async () => {
  let seeded;
  await withVelmora(
    async (session, app) => {
      await session.until(() => session.execute('return !!window.__VELMORA_IPC__;'), 'the coordinator');
      await openEditor(session, seeded);
      await session.until(async () => (await button(session, 'Export video'))?.disabled === false, 'the export is enabled');

      await pressInEditor(session, app.env, 'ctrl+Return');
      const [dialog] = await session.until(async () => {
        const ids = await windowsNamed(app.env, 'Export edited video');
        return ids.length > 0 ? ids : null;
      }, 'the save dialog');
      const destination = '/proc/sys/edited.mp4';
      await xdotool(app.env, ['windowactivate', '--sync', dialog]);
      await xdotool(app.env, ['key', '--clearmodifiers', 'ctrl+a']);
      await xdotool(app.env, ['type', '--delay', '20', destination]);
      await xdotool(app.env, ['key', 'Return']);

      const said = await session.until(() => errorLine(session), 'the footer\'s error line', 1800);
      assert.equal(said, 'The edited video could not be exported safely.');
      assert.equal(existsSync(destination), false);
    },
    {
      args: ['--show-coordinator'],
      prepare: async (env) => {
        await createLibrary(velmoraBinary, env);
        seeded = seedRecording(env, { width: 640, height: 360, durationMs: 3000, systemAudio: true });
      },
    },
  );
});
