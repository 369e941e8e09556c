// A scrolling capture in the real app: a region over a long GTK text view,
// the controller window beside it, wheel clicks from xdotool over the region,
// and Finish, which hands the owner a stitched image taller than one frame.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';

import { windowInfo, windowsNamed, withVelmora } from './harness.mjs';
import { background, clickButton, openCapture, run, switchTo, waitFor, xdotool } from './desktopTools.mjs';

const fixtures = resolve(new URL('.', import.meta.url).pathname, 'fixtures');
const CONTROLLER = 'Velmora Scrolling Capture';

const stitchedHeight = (session) =>
  session.execute(`const text = document.querySelector('.scroll-capture__meta span')?.textContent ?? '';
    const match = text.match(/(\\d+) × (\\d+)/);
    return match ? Number(match[2]) : 0;`);

test('a scrolling capture over a long text view stitches frames into one taller image', async () => {
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
      const fixture = background('/usr/bin/python3', [join(fixtures, 'scroll_fixture.py'), 'Scroll fixture', '200', '100', '760', '800'], env);
      try {
        await waitFor(() => fixture.output.includes('ready'), 'the text view');
        const [fixtureWindow] = await waitFor(async () => {
          const ids = await windowsNamed(env, 'Scroll fixture');
          return ids.length > 0 ? ids : null;
        }, 'the fixture window');
        const text = await windowInfo(env, fixtureWindow);

        await openCapture(app.binary, env, 'velmora://capture/area');
        const owner = await switchTo(session, (page) => page.label.startsWith('capture-'), 'the overlay page');
        await session.until(() => session.execute('return !!document.querySelector(".capture-overlay__surface");'), 'the surface');

        // A region well inside the text view.
        const region = { x: text.x + 40, y: text.y + 60, width: 600, height: 500 };
        await xdotool(env, 'mousemove', String(region.x), String(region.y));
        await xdotool(env, 'mousedown', '1');
        await xdotool(env, 'mousemove', String(region.x + 300), String(region.y + 250));
        await xdotool(env, 'mousemove', String(region.x + region.width), String(region.y + region.height));
        await xdotool(env, 'mouseup', '1');
        await session.execute(`window.__completed = [];
          window.__VELMORA_IPC__.listen('scroll-capture-completed', (event) => window.__completed.push(event.payload));`);
        // The released region opens the editor in place; its toolbar starts the scrolling capture.
        await clickButton(session, 'body', 'Scrolling screenshot');

        // Built hidden, then shown: the window counts once it is viewable.
        const controller = await waitFor(async () => {
          for (const id of await windowsNamed(env, CONTROLLER)) {
            const info = await windowInfo(env, id);
            if (info.mapState === 'IsViewable') return info;
          }
          return null;
        }, 'the controller window');
        assert.deepEqual([controller.width, controller.height], [320, 680]);
        assert.ok(controller.x >= region.x + region.width, 'the controller sits right of the region');
        // One click starts one capture: no refused second start shows its error over the region.
        assert.equal(await session.execute('return document.querySelector(".capture-overlay__error")?.textContent ?? null;'), null);

        await switchTo(session, (page) => page.label === 'scroll-capture', 'the controller page');
        const first = await session.until(async () => (await stitchedHeight(session)) || null, 'the first frame');
        assert.equal(first, region.height);

        // Wheel clicks over the region scroll the text view under it; the
        // controller appends what each new frame shows.
        await xdotool(env, 'mousemove', String(region.x + region.width / 2), String(region.y + region.height / 2));
        const grown = await waitFor(async () => {
          await xdotool(env, 'click', '5');
          const height = await stitchedHeight(session);
          return height > first + 100 ? height : null;
        }, 'the stitched image grows', 100);
        assert.match(fixture.output, /offset [1-9]/);

        await clickButton(session, '.scroll-capture__actions', 'Finish');
        await waitFor(async () => (await windowsNamed(env, CONTROLLER)).length === 0, 'the controller closes');
        await session.call('POST', '/window', { handle: owner });
        const [completed] = await session.until(
          () => session.execute('return window.__completed.length > 0 ? window.__completed : null;'),
          'scroll-capture-completed in the owner',
        );
        assert.equal(completed.widthPixels, region.width);
        assert.ok(completed.heightPixels >= grown, `${completed.heightPixels} rows`);
        assert.equal(completed.contentEdges, undefined);
        assert.ok(existsSync(completed.sourcePath));
        const { out } = await run('identify', ['-format', '%wx%h', completed.sourcePath], env);
        assert.equal(out, `${completed.widthPixels}x${completed.heightPixels}`);
      } finally {
        await fixture.stop();
      }
    },
    { screen: '1920x1080', compositor: true },
  );
});
