// The settings window in the real application: opened from the coordinator,
// a live appearance preview, a recorded shortcut saved to settings.json, the
// unsaved-changes question on the window's own close, the save folder chosen
// in the file chooser, and a save that a SIGTERM right after it keeps.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { centreOf, clickAt, clickButton } from './desktopTools.mjs';
import { windowInfo, windowsNamed, withVelmora } from './harness.mjs';

const settingsFile = (home) => join(home, '.config/com.velmora.desktop/settings.json');
const digest = (path) => createHash('sha256').update(readFileSync(path)).digest('hex');

function xdotool(env, ...args) {
  const result = spawnSync('xdotool', args, { env, encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
  return result.stdout.trim();
}

// The page with `view=settings` among the driver's windows, made current. The
// coordinator closes meanwhile, so a handle listed a moment ago may be gone.
async function switchToSettings(session) {
  return session.until(async () => {
    for (const handle of await session.call('GET', '/window/handles')) {
      const switched = await session.call('POST', '/window', { handle }).then(() => true, () => false);
      if (!switched) continue;
      const url = await session.url().catch(() => '');
      if (url.includes('view=settings')) return handle;
    }
    return null;
  }, 'the settings window');
}

const xprop = (env, window, property) =>
  spawnSync('xprop', window === 'root' ? ['-root', property] : ['-id', window, property], { env, encoding: 'utf8' }).stdout.trim();

const selectByLabel = (label, value) => `
  const select = [...document.querySelectorAll('select')].find((s) => s.labels[0]?.textContent === ${JSON.stringify(label)});
  select.value = ${JSON.stringify(value)};
  select.dispatchEvent(new Event('change', { bubbles: true }));
  return true;`;

// A script that changes the page can race the driver's reading of its answer: try again a few times.
async function choose(session, label, value) {
  for (let attempt = 0; ; attempt += 1) {
    try {
      return await session.execute(selectByLabel(label, value));
    } catch (error) {
      if (attempt >= 4) throw error;
      await new Promise((done) => setTimeout(done, 200));
    }
  }
}

// Presses `keys` until `probe` holds, again every two seconds: on a busy machine
// the window can take the keyboard only after the first press has gone by.
async function pressUntil(session, env, keys, probe, what) {
  for (let i = 0; ; i += 1) {
    if (i % 20 === 0) xdotool(env, 'key', keys);
    if (await probe()) return;
    if (i >= 300) throw new Error(`never happened: ${what}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

// Opens settings from the coordinator's menu and waits for the settings view.
async function openSettings(session) {
  await session.until(() => session.execute('return !!document.querySelector(".more-menu__trigger");'), 'the coordinator');
  await session.click(await session.find('.more-menu__trigger'));
  // The coordinator goes away once settings open, perhaps with the answer to the click.
  await clickButton(session, '.more-menu', 'Open settings');
  await switchToSettings(session);
  await session.until(() => session.execute('return !!document.querySelector("[role=tablist]");'), 'the settings view');
}

// The settings window's X id, once the X server has it.
async function settingsWindow(session, env) {
  const [id] = await session.until(async () => {
    const ids = await windowsNamed(env, 'Velmora Settings');
    return ids.length > 0 ? ids : null;
  }, 'the settings window');
  return id;
}

const textShown = (session, text) =>
  session.until(() => session.execute(`return document.body.innerText.includes(${JSON.stringify(text)});`), `"${text}" shows`);

test('settings: open from the coordinator, preview, record a shortcut, save, and ask before closing', async () => {
  await withVelmora(async (session, app) => {
    await openSettings(session);
    await session.until(() => session.execute('return innerWidth === 760 && innerHeight === 700;'), 'the window at 760 × 700');
    // The coordinator is gone once the settings window is open.
    await session.until(async () => (await session.call('GET', '/window/handles')).length === 1, 'only the settings window');

    await session.click(await session.find('#settings-tab-behavior'));
    await choose(session, 'Color mode', 'light');
    assert.equal(await session.execute('return document.documentElement.dataset.theme;'), 'light');

    await session.click(await session.find('#settings-tab-shortcuts'));
    await session.click(await session.find('#shortcut-capture'));
    await pressUntil(
      session,
      app.env,
      'ctrl+shift+k',
      () => session.execute('return document.querySelector("#shortcut-capture").value === "Control+Shift+K";'),
      'the recorded chord',
    );
    // The logo key arrives as the meta flag and is stored as Command.
    await session.click(await session.find('#shortcut-captureText'));
    await pressUntil(
      session,
      app.env,
      'super+shift+y',
      () => session.execute('return document.querySelector("#shortcut-captureText").value === "Super+Shift+Y";'),
      'the Super chord',
    );

    await session.click(await session.find('.settings-header__actions .vl-btn--primary'));
    await textShown(session, 'Settings saved.');
    const saved = readFileSync(settingsFile(app.env.HOME), 'utf8');
    assert.match(saved, /"capture":"Control\+Shift\+K"/);
    assert.match(saved, /"captureText":"Command\+Shift\+Y"/);
    assert.match(saved, /"theme":"light"/);
    const before = digest(settingsFile(app.env.HOME));

    await session.click(await session.find('#settings-tab-behavior'));
    await choose(session, 'Color mode', 'dark');
    // The window manager's close (openbox binds it to Alt+F4), as the title bar's button sends it.
    await pressUntil(
      session,
      app.env,
      'alt+F4',
      () => session.execute('return document.body.innerText.includes("Save changes before closing?");'),
      'the unsaved-changes question',
    );
    // The window goes at once, perhaps with the answer to the click.
    await clickButton(session, 'body', "Don't Save");
    await session.until(async () => (await session.call('GET', '/window/handles').catch(() => [])).length === 0, 'the window is gone');
    assert.equal(digest(settingsFile(app.env.HOME)), before);
  });
});

// The chooser is a process of its own; what the user gets must not show it:
// the dialog stays above the settings window and centred on it, Escape
// chooses nothing, a folder typed with real keys becomes the saved one, and
// the next chooser opens in it: a name typed there is read from there.
test('settings: the save folder is chosen in a file chooser above the settings window', async () => {
  await withVelmora(async (session, app) => {
    const env = app.env;
    const folder = join(env.HOME, 'Chosen shots');
    const later = join(env.HOME, 'Later shots');
    // Empty: the location entry's completion has nothing to add after a folder's "/".
    for (const path of [folder, later]) mkdirSync(path);
    await openSettings(session);
    await session.click(await session.find('#settings-tab-storage'));
    const settings = await settingsWindow(session, env);

    const chooserTitle = 'Choose default save directory';
    const openChooser = async () => {
      const [x, y] = await centreOf(session, '.settings-radio button');
      const at = await windowInfo(env, settings);
      await clickAt(env, [at.x + x, at.y + y]);
      // Shown, not only made: the chooser maps its window once its folder is in.
      const [dialog] = await session.until(async () => {
        const ids = await windowsNamed(env, chooserTitle);
        return ids.length > 0 && (await windowInfo(env, ids[0])).mapState === 'IsViewable' ? ids : null;
      }, 'the folder chooser');
      xdotool(env, 'windowactivate', '--sync', dialog);
      return dialog;
    };
    const closed = () => session.until(async () => (await windowsNamed(env, chooserTitle)).length === 0, 'the chooser closes');
    const customFolderShown = () => session.execute('return document.querySelectorAll(".settings-radio input")[1].checked;');

    const dialog = await openChooser();
    assert.equal(Number(xprop(env, dialog, 'WM_TRANSIENT_FOR').match(/0x[0-9a-f]+$/i)?.[0]), Number(settings));
    const stacking = xprop(env, 'root', '_NET_CLIENT_LIST_STACKING').match(/0x[0-9a-f]+/g).map(Number);
    assert.ok(stacking.indexOf(Number(dialog)) > stacking.indexOf(Number(settings)), 'the chooser is above the settings window');
    const [parent, child] = [await windowInfo(env, settings), await windowInfo(env, dialog)];
    const centre = (w) => [w.x + w.width / 2, w.y + w.height / 2];
    const [[px, py], [cx, cy]] = [centre(parent), centre(child)];
    // Up to a title bar off: the window manager frames both.
    assert.ok(Math.abs(px - cx) <= 40 && Math.abs(py - cy) <= 40, `parent centre ${px},${py}, chooser centre ${cx},${cy}`);

    xdotool(env, 'key', '--clearmodifiers', 'Escape');
    await closed();
    assert.equal(await customFolderShown(), false);

    // The folder typed into the location entry, as soon as the chooser shows.
    const typeFolder = async (text) => {
      await openChooser();
      xdotool(env, 'key', '--clearmodifiers', 'ctrl+l');
      xdotool(env, 'type', '--delay', '20', text);
      xdotool(env, 'key', 'Return');
      await closed();
    };
    await typeFolder(folder);
    await textShown(session, folder);
    // Relative to the folder the chooser opens in: the one chosen so far.
    await typeFolder('../Later shots');
    await textShown(session, later);
    await session.click(await session.find('.settings-header__actions .vl-btn--primary'));
    await textShown(session, 'Settings saved.');
    assert.equal(JSON.parse(readFileSync(settingsFile(env.HOME), 'utf8')).defaultSaveDirectory, later);
  });
});

// A log-out's SIGTERM right after the user saved: velmora takes the same exit
// as Quit, so the save the page had sent is on disk and the process ends by
// itself, with status 0, not killed by the signal.
test('settings: a change saved with real clicks survives a SIGTERM sent at once', async () => {
  await withVelmora(async (session, app) => {
    const env = app.env;
    await openSettings(session);
    const settings = await settingsWindow(session, env);
    // Set-up: the page notes each command it hands to the shell. The shell
    // reads the page's messages in order, and the driver's answers come after
    // them, so once the page shows the save sent, velmora has it.
    await session.execute(`
      const handler = window.webkit.messageHandlers.velmora;
      const post = handler.postMessage.bind(handler);
      window.__sentCommands = [];
      handler.postMessage = (text) => {
        window.__sentCommands.push(JSON.parse(text).cmd);
        return post(text);
      };
      return true;`);
    const clickOn = async (css) => {
      const [x, y] = await centreOf(session, css);
      const at = await windowInfo(env, settings);
      await clickAt(env, [at.x + x, at.y + y]);
    };
    const launchAtLogin = '.settings-switch [role=switch]';
    await clickOn('#settings-tab-behavior');
    await session.until(() => session.execute(`return !!document.querySelector(${JSON.stringify(launchAtLogin)});`), 'the behaviour page');
    assert.equal(await session.execute(`return document.querySelector(${JSON.stringify(launchAtLogin)}).getAttribute('aria-checked');`), 'false');
    await clickOn(launchAtLogin);
    await session.until(
      () => session.execute(`return document.querySelector(${JSON.stringify(launchAtLogin)}).getAttribute('aria-checked') === 'true';`),
      'the switch on',
    );
    await clickOn('.settings-header__actions .vl-btn--primary');
    await session.until(() => session.execute('return window.__sentCommands.includes("save_app_settings");'), 'the save sent');

    const velmora = app.process();
    app.ending();
    const exited = new Promise((done) => velmora.once('exit', (code, signal) => done({ code, signal })));
    const signalled = Date.now();
    process.kill(velmora.pid, 'SIGTERM');
    const ending = await exited;
    const took = Date.now() - signalled;
    assert.deepEqual(ending, { code: 0, signal: null }, app.log());
    // Within the pools' grace for queued work (three seconds), with room for a loaded machine.
    assert.ok(took < 5000, `the exit took ${took} ms\n${app.log()}`);
    assert.match(app.log(), /exit-signal signal=15/);
    assert.doesNotMatch(app.log(), /exit-work-abandoned|command-dropped/);
    assert.match(readFileSync(settingsFile(env.HOME), 'utf8'), /"launchAtLogin":true/);
  });
});

// What a person meets going through the pages with the pointer and keys: a page
// chosen after a scrolled one starts at its top, the shortcut rows keep their
// Clear buttons inside the window at its smallest size, and after Clear the
// keyboard stays on the row, so the next chord goes to the same action.
test('settings: a new page starts at its top, shortcut rows fit the smallest window, Clear keeps the keyboard', async () => {
  await withVelmora(async (session, app) => {
    const env = app.env;
    await openSettings(session);
    const settings = await settingsWindow(session, env);
    const clickOn = async (css) => {
      const [x, y] = await centreOf(session, css);
      const at = await windowInfo(env, settings);
      await clickAt(env, [at.x + x, at.y + y]);
    };
    const content = 'document.querySelector(".settings-content")';

    await clickOn('#settings-tab-screenshot');
    await session.until(() => session.execute('return !!document.querySelector("#settings-panel-screenshot");'), 'the Screenshots page');
    const [cx, cy] = await centreOf(session, '.settings-content');
    const at = await windowInfo(env, settings);
    xdotool(env, 'mousemove', String(at.x + cx), String(at.y + cy));
    await session.until(async () => {
      xdotool(env, 'click', '--repeat', '5', '5');
      return session.execute(`return ${content}.scrollTop >= 150;`);
    }, 'the Screenshots page scrolled down');

    await clickOn('#settings-tab-shortcuts');
    await session.until(() => session.execute('return !!document.querySelector("#settings-panel-shortcuts");'), 'the Shortcuts page');
    const top = await session.execute(`
      const column = ${content}.getBoundingClientRect();
      const heading = document.querySelector('#settings-panel-shortcuts h2').getBoundingClientRect();
      return { scrollTop: ${content}.scrollTop, inside: heading.top >= column.top && heading.bottom <= column.bottom };`);
    assert.deepEqual(top, { scrollTop: 0, inside: true });

    // Smaller than the window allows: the window manager keeps it at its minimum.
    xdotool(env, 'windowsize', settings, '400', '300');
    await session.until(async () => {
      const now = await windowInfo(env, settings);
      return now.width === 680 && now.height === 560;
    }, 'the window at its smallest');
    await session.until(() => session.execute('return innerWidth === 680;'), 'the page at 680 px');
    const fit = await session.execute(`
      const column = ${content};
      const right = column.getBoundingClientRect().left + column.clientWidth;
      const clear = [...document.querySelectorAll('.settings-shortcut button')].map((b) => b.getBoundingClientRect().right);
      return { overflow: column.scrollWidth > column.clientWidth, outside: clear.filter((r) => r > right).length, clear: clear.length };`);
    assert.equal(fit.overflow, false, 'the Shortcuts page scrolls sideways');
    assert.ok(fit.clear > 0);
    assert.equal(fit.outside, 0, `${fit.outside} of ${fit.clear} Clear buttons reach past the page`);

    // Clear with the keyboard, then the next chord, with real keys.
    await clickOn('#shortcut-capture');
    await pressUntil(session, env, 'Tab', () => session.execute(
      'return document.activeElement?.getAttribute("aria-label") === "Clear Capture screenshot shortcut";'), 'Clear focused');
    xdotool(env, 'key', 'space');
    await session.until(() => session.execute('return document.querySelector("#shortcut-capture").value === "";'), 'the shortcut cleared');
    xdotool(env, 'key', 'ctrl+alt+j');
    await session.until(
      () => session.execute('return document.querySelector("#shortcut-capture").value === "Alt+Control+J";'),
      'the next chord recorded for the same action',
    );
  });
});

// The tab labels of the longest language fit their column: each on one line.
test('settings: in Japanese every tab label stays on one line', async () => {
  await withVelmora(async (session) => {
    await openSettings(session);
    await session.click(await session.find('#settings-tab-behavior'));
    await choose(session, 'Language', 'ja');
    await textShown(session, 'スクリーンショット');
    const heights = await session.execute('return [...document.querySelectorAll(".settings-tab")].map((tab) => Math.round(tab.getBoundingClientRect().height));');
    assert.equal(heights.length, 6);
    assert.ok(heights.every((h) => h === heights[0]), `tab heights ${heights.join(', ')}`);
  });
});
