// The coordinator as the user meets it on a first start: its heading and status
// badge in the system language and again after the language setting changes,
// and the window gone for good once a capture it started is under way.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';

import { clickButton } from './desktopTools.mjs';
import { sleep, windowsNamed, namedWindows, withVelmora } from './harness.mjs';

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
