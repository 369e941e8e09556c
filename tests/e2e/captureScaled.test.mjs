// A screenshot on a 3840x2160 display whose desktop doubles every window, the
// ways X11 desktops ask for it: the XSETTINGS window scale with Xft.dpi 192
// (as GNOME at 200 %), GDK_SCALE=2 with GDK_DPI_SCALE=0.5 and Xft.dpi 192 (as
// KDE Plasma exports them to GTK programs), Xft.dpi 192 alone, and GDK_SCALE=2
// alone (as a person sets it where the desktop does not). The overlay
// must cover the display exactly, and a region dragged with the pointer must
// give the pixels under it, at the display's own resolution.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { withVelmora } from './harness.mjs';
import {
  activeWindow, clipboardImage, coordinateWallpaper, drag, isLiveCapturePage, openCaptureByShortcut, presentedOverlays, run,
  switchTo, waitFor, wallpaperPoint, xdotool,
} from './desktopTools.mjs';

const WIDTH = 3840;
const HEIGHT = 2160;

// Xft.dpi in the resource database, where the desktops above write it.
async function doubleTheDpi(env) {
  const file = join(env.HOME, 'Xresources');
  writeFileSync(file, 'Xft.dpi: 192\n');
  const merged = await run('xrdb', ['-merge', file], env);
  if (merged.code !== 0) throw new Error(`xrdb failed: ${merged.err}`);
}

// An XSETTINGS manager that scales every GTK window by 2, as the desktop's
// settings daemon does; it ends with the display.
async function windowScalingSettings(env) {
  const file = join(env.HOME, 'xsettingsd.conf');
  writeFileSync(file, 'Gdk/WindowScalingFactor 2\nGdk/UnscaledDPI 98304\nXft/DPI 196608\n');
  const manager = spawn('xsettingsd', ['-c', file], { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  manager.unref();
  let said = '';
  await new Promise((resolve, reject) => {
    manager.stderr.on('data', (chunk) => {
      said += chunk;
      if (said.includes('Took ownership of selection')) resolve();
    });
    manager.once('exit', (code) => reject(new Error(`xsettingsd ended (${code}): ${said}`)));
  });
  manager.stderr.destroy();
}

const DESKTOPS = [
  { name: 'the desktop settings scale every window by 2', env: {}, prepare: async (env) => (await doubleTheDpi(env), await windowScalingSettings(env)) },
  { name: 'GDK_SCALE=2 and GDK_DPI_SCALE=0.5', env: { GDK_SCALE: '2', GDK_DPI_SCALE: '0.5' }, prepare: doubleTheDpi },
  { name: 'Xft.dpi 192 alone', env: {}, prepare: doubleTheDpi },
  { name: 'GDK_SCALE=2 alone', env: { GDK_SCALE: '2' } },
];

for (const desktop of DESKTOPS) {
  test(`on a doubled 4K display (${desktop.name}) the overlay covers it and a dragged region copies the pixels under it`, async () => {
    await withVelmora(
      async (session, app) => {
        const { env } = app;
        await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
        await coordinateWallpaper(env, WIDTH, HEIGHT);
        // Waits for an overlay exactly the display's size, as the X server has it.
        const [overlay] = await openCaptureByShortcut(env, { width: WIDTH, height: HEIGHT });
        assert.deepEqual([overlay.x, overlay.y], [0, 0]);
        await switchTo(session, isLiveCapturePage, 'the overlay page');
        await session.until(() => session.execute('return !!document.querySelector(".capture-overlay__surface");'), 'the surface');

        await drag(env, [800, 600], [1600, 1200]);
        await session.until(
          () => session.execute('return !!document.querySelector(".annotation-adjustment");'),
          'the region adjustable in the editor',
        );
        await waitFor(async () => {
          const [editor] = await presentedOverlays(env, WIDTH, HEIGHT);
          return editor !== undefined && (await activeWindow(env)) === Number(editor.id);
        }, 'the editor, the active window');
        await xdotool(env, 'key', 'ctrl+c');

        const image = await clipboardImage(env);
        assert.deepEqual([image.width, image.height], [800, 600], 'the region at the display’s own pixels');
        const corners = [
          [0, 0], [799, 0], [0, 599], [799, 599], [400, 300],
        ].map(([x, y]) => wallpaperPoint(image.at(x, y)));
        assert.deepEqual(corners, [[800, 600], [1599, 600], [800, 1199], [1599, 1199], [1200, 900]], 'the pixels under the region');
      },
      { screen: `${WIDTH}x${HEIGHT}`, env: desktop.env, prepare: desktop.prepare },
    );
  });
}
