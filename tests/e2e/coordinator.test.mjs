// The coordinator as the user meets it on a first start: its heading and status
// badge in the system language and again after the language setting changes,
// the window gone for good once a capture it started is under way, never in the
// frozen screen of that capture, and its More menu from the keyboard.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';

import {
  activeWindow, clickAt, clickButton, clipboardImage, coordinateWallpaper, drag, isLiveCapturePage, openCaptureBy, presentedOverlays,
  switchTo, waitFor, wallpaperPoint, xdotool,
} from './desktopTools.mjs';
import { sleep, windowInfo, windowsNamed, namedWindows, withVelmora } from './harness.mjs';

function invokeScript(command, args = {}) {
  return {
    script: `const done = arguments[arguments.length - 1];
      window.__VELMORA_IPC__.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)}).then(
        (value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
    args: [],
  };
}

const readHeader = (session) =>
  session.execute(`
    const title = document.querySelector('.coordinator__title')?.textContent ?? null;
    const badge = document.querySelector('.coordinator__status')?.textContent ?? null;
    return title && badge ? { title, badge } : null;`);

// The coordinator is the 440 x 520 "Velmora"; capture overlays share its title.
const coordinatorWindows = async (env) =>
  (await namedWindows(env)).filter((w) => w.name === 'Velmora' && w.width === 440 && w.height === 520);

test('the coordinator reads ready, in English and then in French', async () => {
  await withVelmora(async (session) => {
    const english = await session.until(async () => {
      const header = await readHeader(session);
      return header && header.badge === 'Ready' ? header : null;
    }, 'the coordinator is ready');
    assert.deepEqual(english, { title: 'Ready to capture', badge: 'Ready' });

    const current = await session.call('POST', '/execute/async', invokeScript('get_app_settings'));
    assert.equal(current.ok, true, JSON.stringify(current.error));
    const saved = await session.call(
      'POST',
      '/execute/async',
      invokeScript('save_app_settings', { settings: { ...current.value, language: 'fr' } }),
    );
    assert.equal(saved.ok, true, JSON.stringify(saved.error));

    const french = await session.until(async () => {
      const header = await readHeader(session);
      return header && header.badge === 'Prêt' ? header : null;
    }, 'the coordinator reads French');
    assert.deepEqual(french, { title: 'Prêt à capturer', badge: 'Prêt' });
    assert.equal(await session.execute('return document.documentElement.lang;'), 'fr');
  });
});

test('a capture started from the coordinator destroys its window', async () => {
  await withVelmora(async (session, app) => {
    await session.until(async () => (await readHeader(session))?.badge === 'Ready', 'the coordinator is ready');
    const [coordinator] = await session.call('GET', '/window/handles');
    // The page can read ready before GTK has made its X window.
    await session.until(async () => (await coordinatorWindows(app.env)).length === 1, 'the coordinator window');

    await clickButton(session, 'body', 'Capture now');

    // Destroyed, not hidden: no X window of that size and title is left at all,
    // mapped or not, and the driver no longer lists its page.
    await session.until(async () => (await coordinatorWindows(app.env)).length === 0, 'the coordinator window goes');
    const handles = await session.until(async () => {
      const now = await session.call('GET', '/window/handles').catch(() => null);
      return now && !now.includes(coordinator) ? now : null;
    }, 'the coordinator page goes');
    assert.ok(!handles.includes(coordinator));
    // The capture it started is on screen: a full-display overlay.
    await session.until(
      async () => (await windowsNamed(app.env, 'Velmora')).length > 0,
      'the capture overlay',
    );
    await sleep(300);
    assert.equal((await coordinatorWindows(app.env)).length, 0);
  });
});

// The window manager of this test's display, by its process.
function windowManagerOf(env) {
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0] !== 'openbox') continue;
      if (readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`DISPLAY=${env.DISPLAY}`)) return Number(pid);
    } catch {
      // gone meanwhile
    }
  }
  throw new Error('no window manager on the display');
}

// Both ways a person starts a screenshot with the coordinator open: the capture
// shortcut, and a click on its "Capture now". Either way the coordinator is off
// the screen, frame and all, before the screen is frozen: a region dragged over
// where it stood copies the wallpaper, whose every pixel tells its place. The
// window manager, which takes the frame away, is held up for half a second as
// a busy one would be.
const STARTS = [
  { name: 'the capture shortcut', start: (env) => xdotool(env, 'key', 'ctrl+shift+a') },
  {
    name: 'a click on "Capture now"',
    start: async (env, session, frame) => {
      const [x, y] = await session.execute(`const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === 'Capture now');
        const r = b.getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`);
      await clickAt(env, [frame.x + x, frame.y + y]);
    },
  },
];

for (const compositor of [false, true]) {
  for (const { name, start } of STARTS) {
    test(`a screenshot started by ${name} with the coordinator open never holds the coordinator${compositor ? ' (compositor)' : ''}`, async () => {
      await withVelmora(
        async (session, app) => {
          const { env } = app;
          await session.until(async () => (await readHeader(session))?.badge === 'Ready', 'the coordinator is ready');
          await coordinateWallpaper(env);
          const [window] = await session.until(async () => {
            const found = await coordinatorWindows(env);
            return found.length === 1 && (await windowInfo(env, found[0].id)).mapState === 'IsViewable' ? found : null;
          }, 'the coordinator on the screen');
          const frame = await windowInfo(env, window.id);

          const manager = windowManagerOf(env);
          const busyManager = async () => {
            process.kill(manager, 'SIGSTOP');
            setTimeout(() => process.kill(manager, 'SIGCONT'), 500);
            await start(env, session, frame);
          };
          await openCaptureBy(busyManager, env, { width: 1920, height: 1080 });
          await switchTo(session, isLiveCapturePage, 'the overlay page');
          await session.until(() => session.execute('return !!document.querySelector(".capture-overlay__surface");'), 'the surface');
          // From above the title bar to below the bottom edge of the window.
          const [left, top] = [frame.x - 10, frame.y - 40];
          await drag(env, [left, top], [left + 460, top + 580]);
          await session.until(() => session.execute('return !!document.querySelector(".annotation-adjustment");'), 'the region in the editor');
          await waitFor(async () => {
            const [editor] = await presentedOverlays(env, 1920, 1080);
            return editor !== undefined && (await activeWindow(env)) === Number(editor.id);
          }, 'the editor, the active window');
          await xdotool(env, 'key', 'ctrl+c');

          const image = await clipboardImage(env);
          assert.deepEqual([image.width, image.height], [460, 580]);
          const wrong = [];
          for (let y = 0; y < 580; y += 10)
            for (let x = 0; x < 460; x += 10) {
              const [px, py] = wallpaperPoint(image.at(x, y));
              if (px !== left + x || py !== top + y) wrong.push([x, y]);
            }
          assert.deepEqual(wrong.slice(0, 8), [], `${wrong.length} sampled pixels are not the wallpaper`);
        },
        { screen: '1920x1080', compositor },
      );
    });
  }
}

// The More menu from the keyboard alone: Enter opens it, the arrow keys walk
// its items, Enter on "Open settings" opens the settings window.
test('the coordinator opens settings through its More menu with the keyboard', async () => {
  await withVelmora(async (session, app) => {
    await session.until(async () => (await readHeader(session))?.badge === 'Ready', 'the coordinator is ready');
    const [coordinator] = await session.until(async () => {
      const found = await coordinatorWindows(app.env);
      return found.length === 1 ? found : null;
    }, 'the coordinator window');
    spawnSync('xdotool', ['windowactivate', '--sync', coordinator.id], { env: app.env });
    // Set-up: the keyboard on the trigger, as Tab leaves it.
    await session.execute('document.querySelector(".more-menu__trigger").focus(); return true;');
    const key = (name) => spawnSync('xdotool', ['key', name], { env: app.env });
    key('Return');
    await session.until(() => session.execute('return !!document.querySelector(".more-menu__panel");'), 'the menu open');
    // Down walks the items round; on a loaded machine a press may land late, so
    // press until the keyboard is on Open settings.
    await session.until(async () => {
      key('Down');
      await sleep(150);
      return session.execute('return document.activeElement?.textContent === "Open settings";');
    }, 'Open settings under the keyboard');
    key('Return');
    await session.until(async () => (await windowsNamed(app.env, 'Velmora Settings')).length === 1, 'the settings window');
  });
});
