// A fresh screenshot region annotated and kept the way a user does it: a name
// typed into the save dialog without an extension, text typed with the Text
// tool, and the overlay's screenshot and recording settings. What is checked
// is what the user gets: the saved file's pixels, the screen while typing, and
// where the settings' controls are.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { sleep, windowInfo, windowsNamed, withVelmora } from './harness.mjs';
import {
  activeWindow, centreOf, clickAt, clickUntil, drag, imagePixels, isLiveCapturePage, openCaptureByShortcut, presentedOverlays,
  screenPixels, switchTo, waitFor, xdotool,
} from './desktopTools.mjs';

// The editor's default stroke colour.
const STROKE = [0xff, 0x31, 0x5f];
const near = (pixel, colour, tolerance = 24) => pixel.every((value, i) => Math.abs(value - colour[i]) <= tolerance);
const inPage = (session, script, args = []) => session.execute(script, args);
const pressed = (session, label) => () =>
  inPage(session, `return document.querySelector('.annotation-floating-toolbar button[aria-label="${label}"]')?.getAttribute('aria-pressed') === 'true';`);
const rectOf = (session, css) =>
  inPage(session, `const el = document.querySelector(arguments[0]); if (!el) return null;
    const r = el.getBoundingClientRect(); return r.width > 0 ? [r.left, r.top, r.width, r.height].map(Math.round) : null;`, [css]);

async function overlayPage(session, env) {
  await session.until(() => inPage(session, 'return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
  await openCaptureByShortcut(env);
  await switchTo(session, isLiveCapturePage, 'the overlay page');
  await session.until(() => inPage(session, 'return !!document.querySelector(".capture-overlay__surface");'), 'the surface');
}

// A region dragged from `from` to `to`; answers once the editor has the keyboard.
async function regionInEditor(session, env, from, to) {
  await overlayPage(session, env);
  await drag(env, from, to);
  await session.until(() => inPage(session, 'return !!document.querySelector(".annotation-adjustment");'), 'the region in the editor');
  await waitFor(async () => {
    const [overlay] = await presentedOverlays(env, 1920, 1080);
    return overlay !== undefined && (await activeWindow(env)) === Number(overlay.id);
  }, 'the editor, the active window');
}

const chooseTool = (session, env, label) =>
  clickUntil(session, env, `.annotation-floating-toolbar button[aria-label="${label}"]`, pressed(session, label), `the ${label} tool`);

test('a name typed without an extension in the save dialog is saved as a PNG with the drawing', async () => {
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await regionInEditor(session, env, [600, 300], [1000, 600]);
      await chooseTool(session, env, 'Rectangle');
      await drag(env, [660, 360], [940, 540]);
      await session.until(() => inPage(session, 'return !document.querySelector(".annotation-adjustment");'), 'editing began');

      await clickAt(env, await centreOf(session, '.annotation-floating-toolbar button[aria-label="Export and close"]'));
      const dialog = await session.until(async () => {
        const [id] = await windowsNamed(env, 'Save screenshot');
        return id && (await windowInfo(env, id)).mapState === 'IsViewable' ? id : null;
      }, 'the save dialog');
      await xdotool(env, 'windowactivate', '--sync', dialog);
      // The proposed name is selected: typing replaces it, as a user would.
      const typed = join(env.HOME, 'annotated');
      await xdotool(env, 'key', '--clearmodifiers', 'ctrl+a');
      await xdotool(env, 'type', '--delay', '20', typed);
      await xdotool(env, 'key', '--clearmodifiers', 'Return');

      const saved = `${typed}.png`;
      await waitFor(() => existsSync(saved), 'the file saved', 300).catch(async () => {
        const shown = await inPage(session, 'return document.body.innerText;').catch(() => '(the editor is gone)');
        throw new Error(`${saved} was not written; the editor shows: ${shown}`);
      });
      assert.equal(existsSync(typed), false, 'nothing is written under the bare name');
      const image = await waitFor(async () => {
        try {
          return await imagePixels(readFileSync(saved));
        } catch {
          return null;  // still being renamed into place
        }
      }, 'the saved PNG');
      assert.deepEqual([image.width, image.height], [400, 300]);
      // The rectangle runs from (60, 60) to (340, 240) in the image.
      const edges = [[200, 60], [200, 240], [60, 150], [340, 150]].map(([x, y]) => {
        for (let d = -4; d <= 4; d += 1) if (near(x === 200 ? image.at(x, y + d) : image.at(x + d, y), STROKE)) return true;
        return image.at(x, y);
      });
      assert.deepEqual(edges, [true, true, true, true], 'the stroke on all four sides');
    },
    { screen: '1920x1080' },
  );
});

// Pixels of the text colour in a rectangle of the screen.
async function textPixels(env, colour, [x0, y0, width, height]) {
  const screen = await screenPixels(env);
  let count = 0;
  for (let y = y0; y < y0 + height; y += 1) for (let x = x0; x < x0 + width; x += 1) if (near(screen.at(x, y), colour, 40)) count += 1;
  return count;
}

for (const compositor of [false, true]) {
  test(`text typed with the Text tool looks as it will once added${compositor ? ' (compositor)' : ''}`, async () => {
    await withVelmora(
      async (session, app) => {
        const { env } = app;
        await regionInEditor(session, env, [500, 300], [1300, 700]);
        await chooseTool(session, env, 'Text');
        await clickAt(env, [560, 400]);
        await session.until(() => inPage(session, 'return document.activeElement?.classList.contains("annotation-editor__text-input");'), 'the text field');
        await xdotool(env, 'type', '--delay', '30', 'Mmm Www');
        await session.until(() => inPage(session, 'return document.activeElement?.value === "Mmm Www";'), 'the typed text');
        const [left, top, width, height] = await rectOf(session, '.annotation-editor__text-input');
        // Inside the field's dashed border, where only the text is drawn.
        const inside = [left + 3, top + 3, width - 6, height - 6];
        await sleep(300);
        const typing = await textPixels(env, STROKE, inside);
        await xdotool(env, 'key', 'Return');
        await session.until(() => inPage(session, 'return !document.querySelector(".annotation-editor__text-input");'), 'the text added');
        await sleep(300);
        const added = await textPixels(env, STROKE, inside);
        assert.ok(added > 50, `the added text is drawn: ${added} pixels`);
        // The field's own letters over the draft's: a font of its own doubles them.
        assert.ok(typing <= added * 1.15, `${typing} text pixels while typing, ${added} once added`);
      },
      { screen: '1920x1080', compositor },
    );
  });
}

test("the overlay's screenshot settings keep their presets and fields at their own height", async () => {
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await overlayPage(session, env);
      await xdotool(env, 'mousemove', '960', '700');
      const panel = '.capture-recording-preflight--screenshot';
      for (let attempt = 0; attempt < 5 && !(await rectOf(session, panel)); attempt += 1) {
        await xdotool(env, 'key', 's');
        await session.until(() => rectOf(session, panel), 'the screenshot settings', 20).catch(() => null);
      }
      // A background with every field shown: the gradient preset.
      const presets = '.capture-recording-preflight--screenshot .background-control__preset';
      const names = await inPage(session, `return [...document.querySelectorAll(arguments[0])].map((b) => b.textContent);`, [presets]);
      const gradient = names.findIndex((name) => name.includes('gradient'));
      assert.ok(gradient >= 0, `a gradient preset among ${names}`);
      await clickAt(env, await centreOf(session, `${presets}:nth-child(${gradient + 1})`));
      await session.until(() => inPage(session, 'return document.querySelectorAll(".capture-recording-preflight--screenshot select").length > 2;'), 'the gradient fields');

      const sizes = await inPage(session, `
        const panel = document.querySelector(arguments[0]);
        const fit = (el) => { const r = el.getBoundingClientRect(); return [Math.round(r.height), Math.round(r.bottom), Math.round(r.right)]; };
        return {
          panel: fit(panel),
          selects: [...panel.querySelectorAll('select')].map(fit),
          presets: [...panel.querySelectorAll('.background-control__preset')].map((b) => {
            const inner = [...b.children].reduce((sum, c) => sum + c.getBoundingClientRect().height, 0);
            return [Math.round(b.getBoundingClientRect().height), Math.round(inner)];
          }),
        };`, [panel]);
      for (const [height] of sizes.selects) assert.ok(height <= 40, `a select as tall as one line: ${JSON.stringify(sizes.selects)}`);
      // Padding, border and the gap between preview and name, no more.
      for (const [height, inner] of sizes.presets) assert.ok(height <= inner + 24, `a preset no taller than its picture and name: ${JSON.stringify(sizes.presets)}`);
      const [, bottom, right] = sizes.panel;
      assert.ok(bottom <= 1080 && right <= 1920, `the panel is on the display: ${sizes.panel}`);
    },
    { screen: '1920x1080' },
  );
});

test("the overlay's recording settings keep every section as wide as the panel", async () => {
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await overlayPage(session, env);
      await xdotool(env, 'mousemove', '960', '700');
      // Tab to recording, then S for its settings.
      const panel = '.capture-recording-settings';
      for (let attempt = 0; attempt < 5 && !(await rectOf(session, panel)); attempt += 1) {
        if (!(await inPage(session, 'return document.body.innerText.includes("Start recording");'))) await xdotool(env, 'key', 'Tab');
        await sleep(300);
        await xdotool(env, 'key', 's');
        await session.until(() => rectOf(session, panel), 'the recording settings', 20).catch(() => null);
      }
      const widths = await inPage(session, `return [...document.querySelectorAll('.capture-recording-settings > section')]
        .map((s) => Math.round(s.getBoundingClientRect().width));`);
      assert.ok(widths.length >= 3, `sections: ${widths}`);
      assert.ok(widths.every((w) => Math.abs(w - widths[0]) <= 1), `every section as wide as the first: ${widths}`);
    },
    { screen: '1920x1080' },
  );
});
