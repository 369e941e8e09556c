// A screenshot capture across two monitors (one 3840x1080 Xvfb screen split
// with xrandr): one overlay per monitor, the active display following the
// pointer, and a region confirmed on the left monitor handed to the editor in
// the same window, whose Copy puts the image on the clipboard.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { runProgram } from './childOutput.mjs';
import { namedWindows, withVelmora } from './harness.mjs';
import { clickButton, isLiveCapturePage, openCapture, pages, run, sessionFolders, waitFor, xdotool } from './desktopTools.mjs';


// Polls a script in the current page until it answers something other than null.
const pageValue = (session, script, what) =>
  session.until(() => session.execute(`const value = (() => { ${script} })(); return value ?? null;`), what);

test('two monitors: an overlay on each, the active display follows the pointer, and a region becomes the editor', async () => {
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
      await xdotool(env, 'mousemove', '960', '540');
      const found = await openCapture(app.binary, env, 'velmora://capture/area', { count: 2 });
      assert.deepEqual(found.map((window) => [window.x, window.y]), [[0, 0], [1920, 0]]);

      const overlayPages = await waitFor(async () => {
        const list = (await pages(session)).filter(isLiveCapturePage);
        return list.length === 2 ? list : null;
      }, 'two overlay pages');
      const byDisplay = Object.fromEntries(overlayPages.map((page) => [new URL(page.url).searchParams.get('displayId'), page]));
      assert.deepEqual(Object.keys(byDisplay).sort(), ['right', 'screen']);

      // Both pages record the display changes announced from here on; each
      // listener is in place once the shell has answered its subscription.
      for (const page of overlayPages) {
        await session.call('POST', '/window', { handle: page.handle });
        await pageValue(session, 'return document.querySelector(".capture-overlay__surface") ? true : null;', 'the surface');
        const listening = await session.execute(`window.__seen = [];
          return window.__VELMORA_IPC__.listen('capture-active-display-changed', (event) => window.__seen.push(event.payload))
            .then(() => true);`);
        assert.equal(listening, true);
      }
      // What the person sees follow the pointer: the mode hint, which only
      // the active display's overlay shows, leaves the left one for the right.
      const hinted = async (page) => {
        await session.call('POST', '/window', { handle: page.handle });
        return session.execute('return !!document.querySelector(".capture-overlay__hint");');
      };
      await waitFor(async () => (await hinted(byDisplay.screen)) && !(await hinted(byDisplay.right)), 'the hint on the left overlay alone');
      await xdotool(env, 'mousemove', '1919', '500');
      await xdotool(env, 'mousemove', '1920', '500');
      await waitFor(async () => (await hinted(byDisplay.right)) && !(await hinted(byDisplay.screen)), 'the hint on the right overlay alone');
      // The tracker announces the change, and the right page's own activation
      // on the pointer's arrival may announce it too. The left display may be
      // announced before them: the left overlay activates its display when
      // the pointer enters it as it is mapped, and a busy shell can answer that
      // after the pages began to record, still reading the pointer on the left
      // display. Once the right display is announced, no other may be.
      for (const page of [byDisplay.right, byDisplay.screen]) {
        await session.call('POST', '/window', { handle: page.handle });
        const seen = await pageValue(session, 'return window.__seen.includes("right") ? window.__seen : null;', 'the display change');
        assert.deepEqual([...new Set(seen.slice(seen.indexOf('right')))], ['right'], `announced in order: ${seen}`);
      }

      // A region dragged on the left monitor: on release that window becomes
      // the editor, and the right monitor's overlay closes.
      await xdotool(env, 'mousemove', '100', '100');
      await xdotool(env, 'mousedown', '1');
      await xdotool(env, 'mousemove', '300', '250');
      await xdotool(env, 'mousemove', '500', '400');
      await xdotool(env, 'mouseup', '1');
      await pageValue(session, 'return document.querySelector(".annotation-editor__stage") ? true : null;', 'the editor in the left window');
      await waitFor(async () => !(await namedWindows(env)).some((window) => window.x === 1920 && window.name === 'Velmora'),
        "the right monitor's overlay closes");
      const left = (await pages(session)).filter(isLiveCapturePage);
      assert.deepEqual(left.map((page) => page.handle), [byDisplay.screen.handle]);
      const sources = sessionFolders(env).map((folder) => join(folder, 'source.png')).filter((file) => existsSync(file));
      const sizes = await Promise.all(sources.map(async (file) => (await run('identify', ['-format', '%wx%h', file], env)).out));
      assert.ok(sizes.includes('400x300'), `a 400x300 source among ${sizes}`);

      // Copy puts the image on the clipboard and closes the editor.
      await session.call('POST', '/window', { handle: byDisplay.screen.handle });
      await clickButton(session, 'body', 'Copy');
      await waitFor(async () => !(await pages(session)).some(isLiveCapturePage), 'the editor closes');
      const copied = await waitFor(async () => {
        const image = await run('xclip', ['-selection', 'clipboard', '-t', 'image/png', '-o'], env, { binary: true });
        return image.code === 0 && image.out.length > 0 ? image.out : null;
      }, 'an image on the clipboard');
      const { out: size } = await runProgram('identify', ['-format', '%w %h', 'png:-'], { input: copied, stderr: 'inherit' });
      assert.equal(size, '400 300');
    },
    {
      screen: '3840x1080',
      compositor: true,
      prepare: async (env) => {
        for (const args of [
          ['--setmonitor', 'left', '1920/508x1080/286+0+0', 'screen'],
          ['--setmonitor', 'right', '1920/508x1080/286+1920+0', 'none'],
        ]) {
          const { code, err } = await run('xrandr', args, env);
          assert.equal(code, 0, err);
        }
      },
    },
  );
});
