// The capture overlay's recording workflow in the real app, opened by a
// velmora://record/area link: the mode hint, a dragged region, the countdown
// after Enter, and Escape during it, which starts nothing and leaves no
// overlay and no recording folder behind.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

import { sleep, withVelmora } from './harness.mjs';
import { dataFolder } from './seedHistory.mjs';
import { openOverlayPage, overlayHandles, textOf } from './desktopTools.mjs';

const toolEnv = (env) => ({ ...env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', LANGUAGE: '' });

function xdotool(env, args) {
  return new Promise((done, fail) => {
    const child = spawn('xdotool', args, { env: toolEnv(env), stdio: ['ignore', 'ignore', 'inherit'] });
    child.once('error', fail);
    child.once('exit', (code) => (code === 0 ? done() : fail(new Error(`xdotool ${args.join(' ')} exited with ${code}`))));
  });
}

const recordingFolders = (env) => {
  const folder = join(dataFolder(env), 'recordings');
  return existsSync(folder) ? readdirSync(folder) : [];
};

test('record/area: the hint, a dragged region, "Starting in 3" and Escape before the start', async () => {
  await withVelmora(
    async (session, app) => {
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the first window');
      const before = recordingFolders(app.env);
      // Away from every window, so the display is the target under the pointer.
      // The bottom right corner: openbox places a window that has not been
      // moved yet at the top left.
      await xdotool(app.env, ['mousemove', '1275', '795']);
      // Until the pointer is first reported the page reads the mode hint; once it
      // is, the display under it is the hovered target and the start hint shows.
      const modeHint =
        'Record mode · Click a target or drag a region · Double-click the selection or press Enter to start · ' +
        'S opens settings · Tab switches to Screenshot · Esc exits';
      const startHint = 'Click Start recording or press Enter · S opens settings · Tab switches to Screenshot · Esc exits';
      const first = await openOverlayPage(session, app, 'velmora://record/area');
      assert.ok([modeHint, startHint].includes(first), `the first hint: ${first}`);
      const shown = await session.execute(
        `const box = document.querySelector('.capture-selection--selected');
         return { hint: document.querySelector('.capture-overlay__hint')?.textContent ?? null,
                  box: box ? [box.style.width, box.style.height] : null };`,
      );
      assert.deepEqual(shown, { hint: startHint, box: ['1280px', '800px'] });

      // A real pointer drag on the overlay, then Enter from the keyboard.
      await xdotool(app.env, ['mousemove', '200', '150', 'mousedown', '1']);
      for (const [x, y] of [[300, 250], [500, 400], [640, 480]]) await xdotool(app.env, ['mousemove', String(x), String(y)]);
      await xdotool(app.env, ['mouseup', '1']);
      await sleep(200);
      await xdotool(app.env, ['key', 'Return']);
      const countdown = await session.until(() => textOf(session, '.capture-recording-countdown__title'), 'the countdown');
      assert.equal(countdown, 'Starting in 3');

      await xdotool(app.env, ['key', 'Escape']);
      await session.until(async () => (await overlayHandles(session)).length === 0, 'the overlay closes');
      // Past the countdown's end: a start that Escape failed to stop would have made its folder by now.
      await sleep(3500);
      assert.deepEqual(await overlayHandles(session), []);
      assert.deepEqual(recordingFolders(app.env), before);
    },
    { args: ['--show-coordinator'] },
  );
});
