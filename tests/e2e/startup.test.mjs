// Start-up as the user meets it: the first start shows the coordinator, later
// starts stay in the background unless asked, interactive windows appear when
// their page is ready, and the page runs under the bundle's policy.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { START_ATTEMPTS, isLiveCapturePage, pages, presentedOverlays, xdotool } from './desktopTools.mjs';
import { namedWindows, sleep, windowInfo, windowsNamed, withDesktop, withVelmora } from './harness.mjs';

const configFolder = (home) => join(home, '.config/com.velmora.desktop');

function invokeScript(command, args = {}) {
  return {
    script: `const done = arguments[arguments.length - 1];
      window.__VELMORA_IPC__.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)}).then(
        (value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
    args: [],
  };
}

// Resolves with the ids of the windows titled `name` once there is one.
async function waitForWindow(env, name, what) {
  for (let i = 0; i < 300; i += 1) {
    const ids = await windowsNamed(env, name);
    if (ids.length > 0) return ids;
    await sleep(100);
  }
  throw new Error(`never happened: ${what}`);
}

test('first start: settings appear, the coordinator is shown, its page holds the bootstrap and the policy', async () => {
  await withVelmora(async (session, app) => {
    const bootstrap = await session.until(
      () => session.execute('return window.__VELMORA_WINDOW_BOOTSTRAP__ ? JSON.stringify(window.__VELMORA_WINDOW_BOOTSTRAP__) : null;'),
      'the bootstrap global',
    );
    assert.match(bootstrap, /^\{"language":"system","schemaVersion":1,"theme":"system","token":"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"\}$/);
    const token = JSON.parse(bootstrap).token;
    assert.ok(existsSync(join(configFolder(app.env.HOME), 'settings.json')));

    // The page reported ready, so the 440 x 520 window is on screen.
    const shown = await session.until(
      () => session.execute('return document.visibilityState === "visible" && innerWidth === 440 && innerHeight === 520;'),
      'the coordinator is shown at 440 x 520',
    );
    assert.equal(shown, true);

    const wrongToken = await session.call('POST', '/execute/async',
      invokeScript('interactive_window_ready', { token: token.slice(1), dark: false }));
    assert.deepEqual(wrongToken, { ok: false, error: 'windowReadyInvalid' });

    // A secure context that runs only the bundle's own scripts.
    const policy = await session.execute(`
      const inline = document.createElement('script');
      inline.textContent = 'window.__inlineRan = true;';
      document.head.append(inline);
      let evaluated;
      try { evaluated = eval('1 + 1'); } catch (error) { evaluated = error.name; }
      return { secure: isSecureContext, inline: window.__inlineRan === true, evaluated,
               bundled: document.querySelectorAll('script[src]').length };`);
    assert.deepEqual(policy, { secure: true, inline: false, evaluated: 'EvalError', bundled: 1 });
  });
});

test('show_history from the coordinator opens one localized history window and destroys the coordinator', async () => {
  await withVelmora(
    async (session, app) => {
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
      // The coordinator's page goes away with the call; its answer may not arrive.
      await session.call('POST', '/execute/async', invokeScript('show_history')).catch(() => {});
      const history = await waitForWindow(app.env, 'Velmora 履歴', 'the history window');
      assert.equal(history.length, 1);
      // The coordinator goes once the history window is open.
      for (let i = 0; i < 100 && (await windowsNamed(app.env, 'Velmora')).length > 0; i += 1) await sleep(100);
      assert.deepEqual(await windowsNamed(app.env, 'Velmora'), []);
    },
    { env: { LANG: 'ja_JP.UTF-8', LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '' } },
  );
});

test('later starts show the coordinator only when asked, exactly', async () => {
  await withDesktop(async (desktop) => {
    const first = desktop.start();
    await waitForWindow(desktop.env, 'Velmora', 'the first start shows the coordinator');
    await desktop.stop(first);

    for (const [args, shows] of [[[], false], [['--show-coordinator=1'], false], [['--show-coordinator'], true]]) {
      const child = desktop.start(args);
      if (shows) {
        await waitForWindow(desktop.env, 'Velmora', `${args} shows the coordinator`);
      } else {
        // Give a wrong start every chance to show the window before looking.
        await sleep(3000);
        assert.equal(child.exitCode, null, child.stderrText);
        assert.deepEqual(await windowsNamed(desktop.env, 'Velmora'), [], `${args} shows no window`);
      }
      await desktop.stop(child);
    }
  });
});

test('a regular file where the sessions folder belongs is a folder after start', async () => {
  await withDesktop(async (desktop) => {
    const cache = join(desktop.home, '.cache/com.velmora.desktop');
    mkdirSync(cache, { recursive: true, mode: 0o700 });
    writeFileSync(join(cache, 'sessions'), 'left over');
    const child = desktop.start();
    await waitForWindow(desktop.env, 'Velmora', 'the start completes');
    assert.ok(statSync(join(cache, 'sessions')).isDirectory());
    await desktop.stop(child);
  });
});

test('without a window manager a new settings window is fitted and centred a little low', async () => {
  await withVelmora(
    async (session, app) => {
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
      await session.call('POST', '/execute/async', invokeScript('show_settings')).catch(() => {});
      const [settings] = await waitForWindow(app.env, 'Velmora Settings', 'the settings window');
      const info = await session.until(async () => {
        const current = await windowInfo(app.env, settings);
        return current.mapState === 'IsViewable' ? current : null;
      }, 'the settings window is mapped');
      assert.deepEqual([info.width, info.height, info.x, info.y], [760, 700, 340, 80]);
    },
    { screen: '1440x900', windowManager: false },
  );
});

// The document a first start writes is the default document to the byte, its
// record shortcut included, and that shortcut works at once.
const DEFAULT_SETTINGS_BYTES = 1446;
const DEFAULT_SETTINGS_SHA256 = 'ce073a1029b1a047302debdeb82fe5b3a07d731723b7179751c83e56a4e8b3c0';

test('a first start writes the default settings, and Control+Shift+R then opens the recording overlay', async () => {
  await withVelmora(async (session, app) => {
    const file = join(configFolder(app.env.HOME), 'settings.json');
    await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
    const bytes = readFileSync(file);
    assert.deepEqual(JSON.parse(bytes).shortcuts, {
      capture: 'Control+Shift+A', captureText: null, record: 'Control+Shift+R', pauseResumeRecording: 'Control+Shift+P',
      stopRecording: 'Control+Shift+S', copyLastCapture: 'Control+Shift+C', openHistory: 'Control+Shift+H',
      repeatLastRegion: 'Control+Shift+G',
    });
    assert.equal(bytes.length, DEFAULT_SETTINGS_BYTES);
    assert.equal(createHash('sha256').update(bytes).digest('hex'), DEFAULT_SETTINGS_SHA256);

    // The full-screen overlay, as the X server lists it. A start whose page
    // misses the readiness limit on a busy machine is withdrawn, and the user
    // presses again.
    assert.deepEqual(await presentedOverlays(app.env, 1280, 800), []);
    let shown = [];
    for (let attempt = 0; attempt < START_ATTEMPTS && shown.length === 0; attempt += 1) {
      await xdotool(app.env, 'key', 'ctrl+shift+r');
      for (let i = 0; i < 100 && shown.length === 0; i += 1) {
        shown = await presentedOverlays(app.env, 1280, 800);
        if (shown.length === 0) await sleep(100);
      }
    }
    assert.equal(shown.length, 1, JSON.stringify(await namedWindows(app.env)));
    const overlay = (await pages(session)).find(isLiveCapturePage);
    assert.ok(overlay, 'the overlay has a capture page');
    assert.match(overlay.url, /workflow=recording/);
  });
});
