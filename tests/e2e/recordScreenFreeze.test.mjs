// "Record screen" clicked in the main window on a plain window manager, where
// a recording selects on a still image of the screen: the main window hides
// first, and the frozen frame shows what was beneath it, not the window half
// gone. Beneath it is a picture viewer that repaints itself (as applications
// do, unlike the root's background), showing a picture whose every pixel
// tells its place.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { windowInfo, windowsNamed, withVelmora } from './harness.mjs';
import { background, clickAt, imagePixels, invoke, isLiveCapturePage, pipeThrough, switchTo, waitFor, wallpaperPoint } from './desktopTools.mjs';

const inPage = (session, script, args = []) => session.execute(script, args);

// The coordinate picture, as the wallpaper helper paints it, in a PNG.
async function coordinatePicture(file, width = 1920, height = 1080) {
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y += 1)
    for (let x = 0; x < width; x += 1) rgb.set([x & 255, y & 255, ((x >> 8) << 4) | (y >> 8)], (y * width + x) * 3);
  writeFileSync(file, await pipeThrough('convert', ['-size', `${width}x${height}`, '-depth', '8', 'rgb:-', 'png:-'], rgb));
}

test('the frozen frame of Record screen shows what was beneath the main window', async () => {
  let viewer = null;
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await session.until(() => inPage(session, 'return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
      const picture = (await waitFor(async () => (await windowsNamed(env, 'Coordinates'))[0], 'the picture viewer'));
      const shown = await windowInfo(env, picture);
      const main = await waitFor(async () => {
        for (const id of await windowsNamed(env, 'Velmora')) {
          const info = await windowInfo(env, id);
          if (info.mapState === 'IsViewable') return info;
        }
        return null;
      }, 'the main window is shown');
      const [bx, by] = await session.until(
        () =>
          inPage(
            session,
            `const b = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Record screen' && !b.disabled);
             if (!b) return null;
             const r = b.getBoundingClientRect();
             return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`,
          ),
        'Record screen',
      );
      await clickAt(env, [main.x + bx, main.y + by]);

      await switchTo(session, isLiveCapturePage, 'the overlay page');
      const { captureSession, displayId } = Object.fromEntries(new URL(await inPage(session, 'return location.href;')).searchParams);
      const frame = await waitFor(async () => {
        const answer = await invoke(session, 'frozen_capture', { captureSessionId: captureSession, displayId });
        return answer.ok ? answer.value : null;
      }, 'the frozen frame');
      const image = await imagePixels(readFileSync(frame.sourcePath));
      // Where the main window was and the picture is shown, the frame holds the picture.
      const left = Math.max(main.x, shown.x);
      const top = Math.max(main.y, shown.y);
      const right = Math.min(main.x + main.width, shown.x + shown.width);
      const bottom = Math.min(main.y + main.height, shown.y + shown.height);
      assert.ok(right - left > 100 && bottom - top > 100, 'the main window lies over the picture');
      const wrong = [];
      for (let y = top; y < bottom; y += 2)
        for (let x = left; x < right; x += 2) {
          const [px, py] = wallpaperPoint(image.at(x, y));
          if (px !== x - shown.x || py !== y - shown.y) wrong.push([x, y]);
        }
      assert.deepEqual(wrong.slice(0, 5), [], `${wrong.length} sampled pixels of the main window's place are not the picture beneath`);
    },
    {
      screen: '1920x1080',
      // The viewer opens before the main window, which comes up over it.
      prepare: async (env) => {
        const file = join(env.HOME, 'coordinates.png');
        await coordinatePicture(file);
        viewer = background('display', ['-title', 'Coordinates', '-geometry', '+0+0', file], env);
        await waitFor(async () => (await windowsNamed(env, 'Coordinates')).length > 0, 'the picture viewer');
      },
    },
  ).finally(() => viewer?.stop());
});
