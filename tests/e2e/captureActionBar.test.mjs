// Repeating the last region offers it again with its bar of actions: the
// region's size, Cancel, Scrolling screenshot and Capture selection. Every one
// of them is read from the screen's pixels and must stand out from the bar at
// the WCAG AA ratio of 4.5:1, on a plain window manager and under picom.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { withVelmora } from './harness.mjs';
import { isLiveCapturePage, openCapture, screenPixels, switchTo, textContrast } from './desktopTools.mjs';

const REGION = { x: 300, y: 260, width: 700, height: 420 };

for (const compositor of [false, true]) {
  test(`the repeated region's action bar is readable (${compositor ? 'compositor' : 'plain window manager'})`, async () => {
    await withVelmora(
      async (session, app) => {
        const { env } = app;
        await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
        await openCapture(app.binary, env, 'velmora://capture/repeat');
        await switchTo(session, (page) => isLiveCapturePage(page) && page.url.includes('launch=repeat'), 'the repeated region');
        const controls = await session.until(
          () =>
            session.execute(`const bar = document.querySelector('.capture-action-bar');
              if (!bar) return null;
              const buttons = [...bar.querySelectorAll('button')];
              return buttons.length >= 3 ? buttons.map((b) => { const r = b.getBoundingClientRect();
                return { name: b.textContent.trim(), x: r.x, y: r.y, width: r.width, height: r.height }; }) : null;`),
          'the action bar',
        );
        // Past its fade-in, as the user reads it.
        await new Promise((resolve) => setTimeout(resolve, 600));
        const screen = await screenPixels(env);
        for (const control of controls) {
          const contrast = textContrast(screen, control);
          assert.ok(contrast >= 4.5, `"${control.name}" stands out ${contrast.toFixed(2)}:1 from the bar`);
        }
        assert.deepEqual(
          controls.map((c) => c.name),
          [`${REGION.width} × ${REGION.height} px`, 'Cancel', 'Scrolling screenshot', 'Capture selection'],
        );
      },
      {
        screen: '1920x1080',
        compositor,
        // The region a capture before this run left behind.
        prepare: async (env) => {
          const folder = join(env.XDG_CONFIG_HOME, 'com.velmora.desktop');
          mkdirSync(folder, { recursive: true });
          const display = {
            id: 'screen',
            framePoints: { x: 0, y: 0, width: 1920, height: 1080 },
            scaleFactor: 1,
            pixelSize: { width: 1920, height: 1080 },
            isPrimary: true,
          };
          writeFileSync(join(folder, 'recent-region.json'), JSON.stringify({ schemaVersion: 1, display, rectPoints: REGION }));
        },
      },
    );
  });
}
