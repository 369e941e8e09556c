// Where the in-place editor puts its toolbar, menus and the size label for a
// region dragged against the right edge of a 1920x1080 display: the toolbar is
// one row wholly on the display, the Export options open by their button, and
// the size label is clear of the toolbar; and the colour panel opens by the
// tool options' palette button.

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { sleep, withVelmora } from './harness.mjs';
import { centreOf, clickAt, clipboardImage, drag, isLiveCapturePage, openCaptureByShortcut, switchTo, xdotool } from './desktopTools.mjs';

const inPage = (session, script, args = []) => session.execute(script, args);
const rectOf = (session, css) =>
  inPage(session, `const el = document.querySelector(arguments[0]); if (!el) return null;
    const r = el.getBoundingClientRect(); return r.width > 0 ? [r.left, r.top, r.right, r.bottom].map(Math.round) : null;`, [css]);
const overlaps = (a, b) => a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];

for (const compositor of [false, true]) {
  test(`the editor's toolbar, menus and size label near the right edge${compositor ? ' (compositor)' : ''}`, async () => {
    await withVelmora(
      async (session, app) => {
        const { env } = app;
        await session.until(() => inPage(session, 'return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
        await openCaptureByShortcut(env);
        await switchTo(session, isLiveCapturePage, 'the overlay page');
        await session.until(() => inPage(session, 'return !!document.querySelector(".capture-overlay__surface");'), 'the surface');
        // Dragged to the right edge, with room above it for the toolbar.
        await drag(env, [1500, 300], [1919, 560]);
        const toolbar = await session.until(() => rectOf(session, '.annotation-floating-toolbar'), 'the toolbar');
        await sleep(500);
        const settled = await rectOf(session, '.annotation-floating-toolbar');
        const button = await rectOf(session, '.annotation-floating-toolbar button');
        assert.ok(settled[0] >= 0 && settled[2] <= 1920 && settled[1] >= 0 && settled[3] <= 1080, `on the display: ${settled}`);
        assert.ok(settled[3] - settled[1] < 2 * (button[3] - button[1]), `one row: ${settled} for buttons ${button}`);
        assert.deepEqual(settled, toolbar, 'the toolbar stays put');

        // The size label is not under the toolbar.
        const label = await rectOf(session, '.capture-selection-size');
        assert.ok(label && !overlaps(label, settled), `the size label ${label} is clear of the toolbar ${settled}`);

        // The Export options open next to their chevron, on the display.
        const chevron = await rectOf(session, '.annotation-floating-toolbar button[aria-label="Export options"]');
        // Clicked again should the first press land while the editor mounts.
        let menu = null;
        for (let attempt = 0; attempt < 4 && !menu; attempt += 1) {
          await clickAt(env, await centreOf(session, '.annotation-floating-toolbar button[aria-label="Export options"]'));
          menu = await session.until(() => rectOf(session, '.editor-menu'), 'the Export options', 20).catch(() => null);
        }
        assert.ok(menu, 'the Export options open');
        assert.ok(menu[0] >= 0 && menu[2] <= 1920, `the menu is on the display: ${menu}`);
        const gap = Math.max(0, menu[0] - chevron[2], chevron[0] - menu[2]);
        // Under or over the button, whichever has room.
        const vertical = Math.min(Math.abs(menu[1] - chevron[3]), Math.abs(chevron[1] - menu[3]));
        assert.ok(gap < 40 && vertical < 40, `the menu ${menu} is by its button ${chevron}`);
      },
      { screen: '1920x1080', compositor },
    );
  });
}

// The tool options' palette button opens the colour panel next to it, and a
// colour typed there with real keys recolours the selected rectangle.
test('the colour panel opens by its palette button and its custom colour applies', async () => {
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await session.until(() => inPage(session, 'return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
      await openCaptureByShortcut(env);
      await switchTo(session, isLiveCapturePage, 'the overlay page');
      await session.until(() => inPage(session, 'return !!document.querySelector(".capture-overlay__surface");'), 'the surface');
      await drag(env, [700, 400], [1300, 800]);
      const rectangle = '.annotation-floating-toolbar button[aria-label="Rectangle"]';
      for (let attempt = 0; attempt < 4; attempt += 1) {
        await clickAt(env, await centreOf(session, rectangle));
        await sleep(300);
        if (await inPage(session, `return document.querySelector('${rectangle}')?.getAttribute('aria-pressed') === 'true';`)) break;
      }
      await drag(env, [800, 500], [1100, 700]);
      const palette = '.editor-tool-options button[aria-label="Annotation style"]';
      // The first edit adds undo and zoom to the toolbar, which then moves
      // and takes the options with it: the press waits until they stay put.
      let button = null;
      await session.until(async () => {
        const before = await rectOf(session, palette);
        await sleep(300);
        button = await rectOf(session, palette);
        return before !== null && JSON.stringify(before) === JSON.stringify(button);
      }, 'the palette button, settled');
      await clickAt(env, [Math.round((button[0] + button[2]) / 2), Math.round((button[1] + button[3]) / 2)]);
      const panel = await session.until(() => rectOf(session, '.editor-color-panel'), 'the colour panel');
      const centre = (r) => (r[0] + r[2]) / 2;
      assert.ok(Math.abs(centre(panel) - centre(button)) <= 2, `the panel ${panel} is centred on its button ${button}`);
      assert.ok(panel[0] >= 0 && panel[2] <= 1920 && panel[1] >= 0, `the panel is on the display: ${panel}`);

      await clickAt(env, await centreOf(session, '.editor-color-panel input[type="text"]'));
      await xdotool(env, 'key', 'ctrl+a');
      await xdotool(env, 'type', '--delay', '30', '#00ff00');
      // Escape closes the panel, then clears the selection: Control+C copies the image.
      await xdotool(env, 'key', 'Escape');
      await session.until(async () => (await rectOf(session, '.editor-color-panel')) === null, 'the panel closes');
      await xdotool(env, 'key', 'Escape');
      await xdotool(env, 'key', 'ctrl+c');
      const image = await clipboardImage(env);
      assert.deepEqual([image.width, image.height], [600, 400]);
      // The rectangle runs from (100, 100) to (400, 300) in the image.
      const green = (pixel) => pixel[1] > 200 && pixel[0] < 60 && pixel[2] < 60;
      const sides = [[250, 100], [250, 300], [100, 200], [400, 200]].map(([x, y]) => {
        for (let d = -4; d <= 4; d += 1) if (green(x === 250 ? image.at(x, y + d) : image.at(x + d, y))) return true;
        return image.at(x, y);
      });
      assert.deepEqual(sides, [true, true, true, true], 'the typed colour on all four sides');
    },
    { screen: '1920x1080' },
  );
});
