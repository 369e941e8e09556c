// A history item dragged out of the history window with the real pointer
// (xdotool press, moves, release) lands in another application's drop target
// as the file URI of the library's copy, and the drag answers "dropped".

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { pathToFileURL } from 'node:url';
import { join, resolve } from 'node:path';

import { launch, sleep, velmoraBinary, windowsNamed, windowInfo, withVelmora } from './harness.mjs';
import { background, switchTo, waitFor, xdotool } from './desktopTools.mjs';
import { createLibrary, seedScreenshots } from './seedHistory.mjs';

const fixtures = resolve(new URL('.', import.meta.url).pathname, 'fixtures');
const rows = [{ id: randomUUID(), title: 'Dragged shot', width: 320, height: 200, createdAtMs: Date.now() - 1_000 }];

// Moves the pointer in small steps, as a hand does: a drag needs motion events to progress.
async function glide(env, from, to, steps = 8) {
  for (let i = 1; i <= steps; i += 1) {
    const x = Math.round(from.x + ((to.x - from.x) * i) / steps);
    const y = Math.round(from.y + ((to.y - from.y) * i) / steps);
    await xdotool(env, 'mousemove', String(x), String(y));
  }
}

// A window's place once two readings in a row agree and it is viewable.
async function settledPlace(env, id) {
  let last = null;
  return waitFor(async () => {
    const info = await windowInfo(env, id);
    const same = last && ['x', 'y', 'width', 'height'].every((key) => info[key] === last[key]);
    last = info;
    return info.mapState === 'IsViewable' && same ? info : null;
  }, 'the window settles');
}

test('a history item dragged onto another application arrives as its file URI', async () => {
  let seeded;
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
      const target = background('/usr/bin/python3', [join(fixtures, 'drop_target.py'), 'Drop fixture', '1400', '100', '300', '300'], env);
      try {
        await waitFor(() => target.output.includes('ready'), 'the drop target');
        assert.equal(await launch(app.binary, env, ['velmora://history/open']), 0);
        await switchTo(session, (page) => page.url.includes('view=history'), 'the history window');
        const card = `[data-history-id="${rows[0].id}"] .history-preview`;
        const rect = await session.until(
          () => session.execute(
            `const element = document.querySelector(arguments[0]);
             if (!element) return null;
             const r = element.getBoundingClientRect();
             return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`,
            [card],
          ),
          'the card preview',
        );
        const [historyWindow] = await waitFor(async () => {
          const ids = await windowsNamed(env, 'Velmora History');
          return ids.length > 0 ? ids : null;
        }, 'the history window');
        const [dropWindow] = await windowsNamed(env, 'Drop fixture');
        await xdotool(env, 'windowactivate', '--sync', historyWindow);
        // Where the windows stand once openbox has placed them: a press at a
        // place read earlier can land on the frame or the desktop.
        const history = await settledPlace(env, historyWindow);
        const drop = await settledPlace(env, dropWindow);
        const start = { x: Math.round(history.x + rect.x), y: Math.round(history.y + rect.y) };
        const end = { x: drop.x + Math.round(drop.width / 2), y: drop.y + Math.round(drop.height / 2) };

        await session.execute(
          `window.__press = null;
           document.addEventListener('pointerdown', (event) => {
             window.__press = { onCard: !!event.target.closest(arguments[0]), x: event.clientX, y: event.clientY };
           }, { capture: true, once: true });`,
          [card],
        );
        await xdotool(env, 'mousemove', String(start.x), String(start.y));
        await xdotool(env, 'mousedown', '1');
        // The card learns of a press only once the window manager lets it
        // through (openbox holds the pointer until it has handled its
        // focus-on-click binding); a hand's drag begins only after that.
        const press = await session.until(() => session.execute('return window.__press;'), 'the press in the page');
        assert.ok(press.onCard, `the press reached the page at ${press.x},${press.y}, not the card at ${rect.x},${rect.y}`);
        // The drag command as the card sends it once the press has moved past
        // its threshold (that part is the web tests' business); the real button
        // is held, so the shell's GTK drag follows the real pointer.
        await session.execute(`window.__answer = null;
          window.__VELMORA_IPC__.invoke('drag_history_item', { id: arguments[0], origin: arguments[1] }).then(
            (value) => { window.__answer = { ok: true, value }; }, (error) => { window.__answer = { ok: false, error }; });`,
          [rows[0].id, { schemaVersion: 1, x: rect.x, y: rect.y, viewportWidth: history.width, viewportHeight: history.height }]);
        await glide(env, start, { x: start.x + 12, y: start.y + 6 }, 4);
        await glide(env, { x: start.x + 12, y: start.y + 6 }, end);
        // Motions over the target until the drag has begun, so it finds the target.
        for (let i = 0; i < 20; i += 1) {
          await xdotool(env, 'mousemove', String(end.x + (i % 2)), String(end.y));
          await sleep(100);
        }
        await xdotool(env, 'mouseup', '1');
        const answer = await session.until(() => session.execute('return window.__answer;'), 'the drag answer');
        // A refused drag names its cause in the log.
        const refusals = app.log().split('\n').filter((line) => line.includes('file-drag-refused'));
        assert.deepEqual(answer, { ok: true, value: 'dropped' },
          refusals.length > 0 ? `${JSON.stringify(answer)}: ${refusals.join('; ')}` : undefined);
        const uri = await waitFor(() => target.output.match(/^uri (.*)$/m)?.[1], 'the drop target receives a URI');
        assert.equal(uri, pathToFileURL(seeded[0].mediaPath).href);
      } finally {
        await target.stop();
      }
    },
    {
      // A library exists, so this is no first start: the coordinator only shows when asked.
      args: ['--show-coordinator'],
      // Room for the drop target beside the history window, which would take the drop itself.
      screen: '1920x1080',
      prepare: async (env) => {
        await createLibrary(velmoraBinary, env);
        seeded = seedScreenshots(env, rows);
      },
    },
  );
});
