// A screenshot capture in the real app on one 1920x1080 display with a
// compositing manager: the pre-warmed overlay, the link that opens the overlay
// over the user's application without taking its focus, the frozen frame in
// its session folder, the window under the pointer, and Escape.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';

import { launch, namedWindows, WEBKIT_OWN_RENDERER, withDesktop, withVelmora } from './harness.mjs';
import {
  activeWindow, background, clickButton, filesBelow, invoke, isLiveCapturePage, openCapture, pages, presentedOverlays, run,
  sessionFolders, startTerminal, switchTo, waitFor, xdotool,
} from './desktopTools.mjs';

const HINT =
  'Screenshot mode · Click a target or drag a region · Hold Shift and move to select elements, click to confirm · ' +
  'Resize before your first edit · S opens settings · Tab switches to Record · Esc exits';

// The helper processes of this test's HOME: other tests on the machine run their own.
function captureWorkers(home) {
  let count = 0;
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const argv = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
      if (!argv[0].endsWith('velmora-native') || argv[1] !== 'capture-worker') continue;
      if (readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)) count += 1;
    } catch {
      // gone meanwhile
    }
  }
  return count;
}

async function dialogs(env) {
  const found = [];
  for (const window of await namedWindows(env)) {
    if (window.name !== 'Velmora') continue;
    const { out } = await run('xprop', ['-id', window.id, '_NET_WM_WINDOW_TYPE'], env);
    if (out.includes('_NET_WM_WINDOW_TYPE_DIALOG')) found.push(window.id);
  }
  return found;
}

// The full-display overlays (the pre-warmed one is 1 x 1).
const overlays = (env) => presentedOverlays(env, 1920, 1080);

const here = new URL('.', import.meta.url).pathname;


test('a start outside automation pre-warms a 1 x 1 overlay and a capture worker', async () => {
  await withDesktop(async (desktop) => {
    desktop.start();
    await waitFor(
      async () => (await namedWindows(desktop.env)).some((window) => window.name === 'Velmora' && window.width === 1 && window.height === 1),
      'the pre-warmed overlay',
    );
    await waitFor(() => captureWorkers(desktop.home) === 1, 'a capture worker');
  });
});

test('a capture link opens a transparent overlay over the active application, and Escape ends it', async () => {
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');

      const { terminal, id: terminalId } = await startTerminal(env, 'Fixture terminal');
      try {
        const [overlay] = await openCapture(app.binary, env, 'velmora://capture/area');
        assert.deepEqual([overlay.x, overlay.y], [0, 0]);
        const { out: attributes } = await run('xwininfo', ['-id', overlay.id], env);
        assert.match(attributes, /Override Redirect State: yes/);
        assert.equal(await activeWindow(env), terminalId, 'the user application keeps _NET_ACTIVE_WINDOW');

        await switchTo(session, (page) => page.label.startsWith('capture-') && page.url.includes('workflow=screenshot'), 'the overlay page');
        const hint = await session.until(
          () => session.execute('return document.querySelector(".capture-overlay__hint")?.textContent ?? null;'),
          'the mode hint',
        );
        assert.equal(hint, HINT);

        // The frozen frame is kept as the session's source; the helper's per-display file is gone.
        const [folder] = await waitFor(() => {
          const folders = sessionFolders(env);
          return folders.length === 1 && existsSync(`${folders[0]}/source.png`) ? folders : null;
        }, 'one session folder with source.png');
        assert.deepEqual(filesBelow(folder), ['source.png']);

        // A second link while the overlay shows starts nothing new: it is refused with the failure dialog.
        assert.equal(await launch(app.binary, env, ['velmora://capture/area']), 0);
        await waitFor(async () => (await dialogs(env)).length === 1, 'the failure dialog');
        assert.deepEqual(sessionFolders(env), [folder]);
        assert.equal((await overlays(env)).length, 1);

        // The window under the pointer is framed with its title.
        await xdotool(env, 'mousemove', '400', '300');
        const title = await session.until(
          () => session.execute('return document.querySelector(".capture-selection__window-title")?.textContent ?? null;'),
          'the window title under the pointer',
        );
        assert.match(title, /Fixture terminal/);

        // Keys reach the overlay through its grab while the terminal stays active.
        await xdotool(env, 'key', 'Escape');
        await waitFor(async () => (await overlays(env)).length === 0, 'the overlay closes');
        await waitFor(() => sessionFolders(env).length === 0, 'the session folder goes');
        const left = (await pages(session)).filter(isLiveCapturePage);
        assert.deepEqual(left, []);
      } finally {
        await terminal.stop();
      }
    },
    { screen: '1920x1080', compositor: true, env: WEBKIT_OWN_RENDERER },
  );
});

test('the editor takes clicks on its own parts and lets the others through to the window beneath', async () => {
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
      // The window beneath, which prints the presses that reach it.
      const recorder = background(`${here}fixtures/click_recorder.py`, ['Click recorder', '0', '0', '1900', '1000'], env);
      try {
        await waitFor(() => recorder.output.includes('ready'), 'the click recorder');
        const presses = () => recorder.output.split('\n').filter((line) => line.startsWith('press '));

        await xdotool(env, 'mousemove', '700', '350');
        await openCapture(app.binary, env, 'velmora://capture/area');
        await switchTo(session, isLiveCapturePage, 'the overlay page');
        await session.until(() => session.execute('return !!document.querySelector(".capture-overlay__surface");'), 'the surface');
        await xdotool(env, 'mousedown', '1');
        await xdotool(env, 'mousemove', '900', '500');
        await xdotool(env, 'mousemove', '1100', '650');
        await xdotool(env, 'mouseup', '1');
        await session.until(() => session.execute('return !!document.querySelector(".annotation-editor__stage");'), 'the editor');
        // The first edit ends the region's adjustment; from then on the page reports its parts.
        await clickButton(session, '.annotation-floating-toolbar', 'Rotate 90° clockwise');
        await session.until(
          () => session.execute('return !document.querySelector(".capture-overlay").classList.contains("capture-overlay--adjusting");'),
          'editing',
        );
        await session.execute(`window.__stagePresses = 0;
          document.addEventListener('pointerdown', (event) => {
            if (event.target.closest?.('.annotation-editor__stage')) window.__stagePresses += 1;
          }, true);`);

        // Clicks until `reached` answers true: the page's report takes a frame or
        // two to be computed and applied.
        const clickUntil = (x, y, reached, what) =>
          waitFor(async () => {
            await xdotool(env, 'mousemove', String(x), String(y));
            await xdotool(env, 'click', '1');
            await new Promise((done) => setTimeout(done, 200));
            return reached();
          }, what, 100);
        const stagePresses = () => session.execute('return window.__stagePresses;');

        // Beside the editor's parts a click reaches the window beneath, once the report is applied.
        let count = presses().length;
        await clickUntil(1700, 900, () => presses().length > count, 'a click beside the editor reaches the window beneath');
        assert.equal(presses().at(-1), 'press 1700 900');

        // The window manager raised the window clicked; the editor goes back on top.
        const [editor] = await overlays(env);
        const recorderId = Number((await xdotool(env, 'search', '--name', '^Click recorder$')).out.trim().split('\n')[0]);
        await xdotool(env, 'windowraise', editor.id);
        await waitFor(async () => {
          const { out } = await run('xprop', ['-root', '_NET_CLIENT_LIST_STACKING'], env);
          const stack = (out.split('#')[1] ?? '').split(',').map((id) => Number(id.trim()));
          return stack.indexOf(Number(editor.id)) > stack.indexOf(recorderId);
        }, 'the editor above the window beneath');

        // The screenshot keeps its clicks. X keeps the order of presses: had the
        // one on the screenshot passed, the window beneath would print it before
        // the next one beside the editor.
        count = presses().length;
        await xdotool(env, 'mousemove', '900', '500');
        await xdotool(env, 'click', '1');
        await session.until(async () => (await stagePresses()) > 0, `the page takes a click on the screenshot (${presses().slice(count)})`);
        await clickUntil(1700, 900, () => presses().length > count, 'the next click beside the editor reaches the window beneath');
        assert.deepEqual([...new Set(presses().slice(count))], ['press 1700 900']);

        // The page may close before its answer is read.
        await invoke(session, 'close_capture_overlays').catch(() => {});
        await waitFor(async () => (await overlays(env)).length === 0, 'the editor closes');
      } finally {
        await recorder.stop();
      }
    },
    { screen: '1920x1080', compositor: true },
  );
});
