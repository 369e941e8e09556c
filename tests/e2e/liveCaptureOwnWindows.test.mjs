// Velmora's own windows stay out of what a live capture sees, with a plain
// window manager and with a compositing one: on a wallpaper whose every pixel
// tells its place, the record-mode loupe copies the wallpaper's own colour
// (not one darkened by the overlay's shade), and a live capture of the area
// under the overlay's hint holds the wallpaper and nothing of the hint.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { randomUUID } from 'node:crypto';

import { WEBKIT_OWN_RENDERER, withVelmora } from './harness.mjs';
import { coordinateWallpaper, imagePixels, invoke, openOverlayPage, run, textOf, waitFor, wallpaperPoint, xdotool } from './desktopTools.mjs';

const inPage = (session, script, args = []) => session.execute(script, args);
const hex = (x, y) =>
  `#${[x & 255, y & 255, ((x >> 8) << 4) | (y >> 8)].map((v) => v.toString(16).padStart(2, '0')).join('')}`.toUpperCase();

for (const compositor of [false, true]) {
  test(`a live capture and the loupe see the desktop, not the overlay${compositor ? ' (compositor)' : ''}`, async () => {
    await withVelmora(
      async (session, app) => {
        const { env } = app;
        await session.until(() => inPage(session, 'return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
        await coordinateWallpaper(env);
        await openOverlayPage(session, app, 'velmora://record/area');

        // The loupe at a point of the bare desktop copies that point's colour.
        await xdotool(env, 'mousemove', '1234', '567');
        await session.until(async () => (await textOf(session, '.capture-pixel-loupe__coordinate')) === '1234, 567', 'the loupe at 1234, 567');
        await xdotool(env, 'key', 'ctrl+c');
        const copied = await waitFor(async () => {
          const { code, out } = await run('xclip', ['-selection', 'clipboard', '-o'], env);
          return code === 0 && out.trim().startsWith('#') ? out.trim() : null;
        }, 'a colour on the clipboard');
        assert.equal(copied.toUpperCase(), hex(1234, 567));

        // A live capture of the area under the mode hint.
        const [left, top, width, height] = await inPage(
          session,
          `const r = document.querySelector('.capture-overlay__hint').getBoundingClientRect();
           return [r.left, r.top, r.width, r.height].map(Math.round);`,
        );
        const displayId = await inPage(session, 'return document.querySelector("main[data-display-id]").dataset.displayId;');
        const answer = await invoke(session, 'capture_target', {
          request: { kind: 'region', displayId, rectPoints: { x: left, y: top, width, height } },
          operationId: randomUUID(),
        });
        assert.ok(answer.ok, JSON.stringify(answer));
        const image = await imagePixels(readFileSync(answer.value.sourcePath));
        assert.deepEqual([image.width, image.height], [width, height]);
        const wrong = [];
        for (let y = 0; y < height; y += 1)
          for (let x = 0; x < width; x += 1) {
            const [px, py] = wallpaperPoint(image.at(x, y));
            if (px !== left + x || py !== top + y) wrong.push([x, y]);
          }
        assert.deepEqual(wrong.slice(0, 5), [], `${wrong.length} pixels are not the wallpaper's`);
      },
      // Under picom the overlay is a transparent one only with WebKit's own renderer.
      { screen: '1920x1080', compositor, ...(compositor ? { env: WEBKIT_OWN_RENDERER } : {}) },
    );
  });
}
