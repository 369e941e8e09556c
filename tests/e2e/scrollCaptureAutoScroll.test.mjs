// Auto scroll before element selection is on: a real click on the controller's
// Up button leaves the terminal where it was and tells the user to enable
// element selection, the control Velmora's window offers for it, rather than
// a permission this desktop has no place for.

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { windowInfo, windowsNamed, withVelmora } from './harness.mjs';
import { background, centreOf, clickButton, openCapture, switchTo, waitFor, xdotool } from './desktopTools.mjs';

const CONTROLLER = 'Velmora Scrolling Capture';
const TERMINAL = 'Scrollback';

test('auto scroll without element selection says where to turn it on', async () => {
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
      const enable = await session.until(
        () =>
          session.execute(
            `return [...document.querySelectorAll('button')].map((b) => b.textContent.trim()).find((text) => /element selection/i.test(text)) ?? null;`,
          ),
        'the element selection control',
      );
      assert.equal(enable, 'Enable element selection', 'the coordinator offers element selection');
      const terminal = background(
        'xterm',
        ['-title', TERMINAL, '-geometry', '100x45+200+80', '-fa', 'Monospace', '-fs', '11', '-sl', '2000', '-e', 'bash', '-c', 'seq 1 600; exec sleep 600'],
        env,
      );
      try {
        const [id] = await waitFor(async () => {
          const ids = await windowsNamed(env, TERMINAL);
          return ids.length > 0 ? ids : null;
        }, 'the terminal');
        const text = await waitFor(async () => {
          const info = await windowInfo(env, id);
          return info.mapState === 'IsViewable' && info.x >= 200 && info.y >= 80 ? info : null;
        }, 'the terminal in its place');
        await new Promise((resolve) => setTimeout(resolve, 1000));

        await openCapture(app.binary, env, 'velmora://capture/area');
        await switchTo(session, (page) => page.label.startsWith('capture-'), 'the overlay page');
        await session.until(() => session.execute('return !!document.querySelector(".capture-overlay__surface");'), 'the surface');
        const region = { x: text.x + 2, y: text.y + 100, width: 400, height: 560 };
        await xdotool(env, 'mousemove', String(region.x), String(region.y));
        await xdotool(env, 'mousedown', '1');
        await xdotool(env, 'mousemove', String(region.x + 200), String(region.y + 250));
        await xdotool(env, 'mousemove', String(region.x + region.width), String(region.y + region.height));
        await xdotool(env, 'mouseup', '1');
        await clickButton(session, 'body', 'Scrolling screenshot');

        const controller = await waitFor(async () => {
          for (const found of await windowsNamed(env, CONTROLLER)) {
            const info = await windowInfo(env, found);
            if (info.mapState === 'IsViewable') return info;
          }
          return null;
        }, 'the controller window');
        await switchTo(session, (page) => page.label === 'scroll-capture', 'the controller page');
        await session.until(() => session.execute(`return /1 captured frame/.test(document.querySelector('.scroll-capture__meta')?.innerText ?? '');`), 'the first frame');

        const [x, y] = await centreOf(session, '.scroll-capture__auto button');
        await xdotool(env, 'mousemove', String(controller.x + x), String(controller.y + y));
        await xdotool(env, 'click', '1');
        const error = await session.until(
          () => session.execute(`return document.querySelector('.scroll-capture__error')?.innerText ?? null;`),
          'the auto scroll error',
        );
        assert.match(error, /element selection/i);
        assert.doesNotMatch(error, /Accessibility permission/);
        // The click stopped auto scroll: the Up button is no longer pressed.
        assert.equal(await session.execute(`return document.querySelector('.scroll-capture__auto button').getAttribute('aria-pressed');`), 'false');
      } finally {
        await terminal.stop();
      }
    },
    { screen: '1920x1080' },
  );
});
