// Offline captions in the real app, through the helper build whose recogniser
// follows the caption tests' grammar: velmora runs from a folder where that
// build stands as its `velmora-native`. English speech (espeak-ng saying
// "hello there") becomes caption text effects in the saved project; Chinese
// has no model on Linux, which the panel says while keeping the captions.
// Over a recording of a tone, the real helper finds no speech, and the
// panel's sentence saying so is set like the rest of the panel, not in the
// page's default type.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, linkSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { velmoraBinary, withVelmora } from './harness.mjs';
import { button, clickButton, clickInEditor, openEditor, project, velmoraWithHelper } from './videoEditorDriver.mjs';
import { createLibrary } from './seedHistory.mjs';
import { seedRecording } from './seedRecording.mjs';

const grammarHelper = join(dirname(velmoraBinary), 'velmora-native-grammar');

const captionsOf = (path) => (existsSync(path) ? project(path).overlays.filter((o) => o.kind === 'text' && o.id.startsWith('caption-')) : []);
const panelStatus = (session) =>
  session.execute(`return document.querySelector('.video-editor__inspector:not([hidden]) [role="status"]')?.textContent ?? null;`);
const chooseLanguage = (session, value) =>
  session.execute(
    `const select = [...document.querySelectorAll('.video-editor__inspector select')].find((s) => [...s.options].some((o) => o.value === arguments[0]));
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, arguments[0]);
     select.dispatchEvent(new Event('change', { bubbles: true }));
     return select.value;`,
    [value],
  );

test('offline captions: English speech adds caption texts, Chinese has no model and keeps them', { skip: !existsSync(grammarHelper) && 'velmora-native-grammar is not built' }, async () => {
  const programs = velmoraWithHelper('.captions-e2e-', (helper) => linkSync(grammarHelper, helper));
  try {
    let seeded;
    await withVelmora(
      async (session) => {
        await session.until(() => session.execute('return !!window.__VELMORA_IPC__;'), 'the coordinator');
        await openEditor(session, seeded);
        await session.until(() => existsSync(seeded.editProject), 'edit-project.json');
        await session.execute(`document.querySelector('button[data-tool="captions"]').click();`);
        await session.until(() => button(session, 'Generate offline'), 'the captions panel');
        assert.equal(await chooseLanguage(session, 'en-US'), 'en-US');
        assert.equal(await clickButton(session, 'Generate offline'), true);
        const captions = await session.until(() => {
          const found = captionsOf(seeded.editProject);
          return found.length > 0 ? found : null;
        }, 'caption texts in the saved project', 1200);
        assert.ok(captions.every((c) => c.id.startsWith('caption-en-')), JSON.stringify(captions.map((c) => c.id)));
        assert.equal(captions.map((c) => c.text).join(' '), 'hello there');

        assert.equal(await chooseLanguage(session, 'zh-CN'), 'zh-CN');
        assert.equal(await clickButton(session, 'Regenerate'), true);
        await session.until(
          async () =>
            (await panelStatus(session)) === 'This language is unavailable for offline recognition on this computer. Existing captions are kept.',
          'the missing model sentence',
          1200,
        );
        assert.deepEqual(captionsOf(seeded.editProject), captions);
      },
      {
        binary: programs.binary,
        args: ['--show-coordinator'],
        prepare: async (env) => {
          await createLibrary(velmoraBinary, env);
          const speech = join(env.HOME, 'speech.wav');
          const spoken = spawnSync('espeak-ng', ['-w', speech, 'hello there']);
          assert.equal(spoken.status, 0, 'espeak-ng');
          seeded = seedRecording(env, { width: 640, height: 360, durationMs: 5000, microphone: true, speech });
        },
      },
    );
  } finally {
    rmSync(programs.folder, { recursive: true, force: true });
  }
});

test('the captions panel says no speech was found in the type of the panel', async () => {
  let seeded;
  await withVelmora(
    async (session, app) => {
      await session.until(() => session.execute('return !!window.__VELMORA_IPC__;'), 'the coordinator');
      await openEditor(session, seeded);
      await clickInEditor(session, app.env, 'button[data-tool="captions"]');
      await session.until(() => button(session, 'Generate offline'), 'the captions panel');
      const generate = '.video-editor__inspector:not([hidden]) .vl-btn--primary';
      await session.until(() => session.execute('return document.querySelector(arguments[0])?.disabled === false;', [generate]), 'Generate offline enabled');
      await clickInEditor(session, app.env, generate);
      await session.until(
        async () => (await panelStatus(session)) === 'No speech was found in the selected audio and clips. Existing captions are kept.',
        'the no-speech sentence',
        1200,
      );
      const [sentence, label, note] = await session.execute(
        `const panel = document.querySelector('.video-editor__inspector:not([hidden])');
         const size = (element) => element ? getComputedStyle(element).fontSize : null;
         return [size(panel.querySelector('[role="status"]')), size(panel.querySelector('.video-editor__field > span')), size(panel.querySelector('.video-editor__note'))];`,
      );
      assert.ok(label && note, 'the panel has a field label and a note');
      assert.ok(sentence === label || sentence === note, `the sentence is set in ${sentence}, the field labels in ${label}, the note in ${note}`);
    },
    {
      args: ['--show-coordinator'],
      prepare: async (env) => {
        await createLibrary(velmoraBinary, env);
        seeded = seedRecording(env, { width: 640, height: 360, durationMs: 4000, systemAudio: true, systemToneHz: 440 });
      },
    },
  );
});
