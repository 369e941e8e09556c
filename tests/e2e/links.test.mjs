// velmora:// links, later launches and the application menu as the desktop
// delivers them: a second process forwards its arguments and exits, the running
// instance acts, and the menu's keys work in its windows.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

import { runProgram } from './childOutput.mjs';
import { launch, sleep, velmoraBinary, windowsNamed, withDesktop, withVelmora } from './harness.mjs';

const top = resolve(new URL('.', import.meta.url).pathname, '../..');
const toolEnv = (env) => ({ ...env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', LANGUAGE: '' });

async function run(program, args, env) {
  const { code, out, err } = await runProgram(program, args, { env });
  return { code, out, err };
}

// The velmora processes of this test's HOME: other tests on the machine run their own.
function ourVelmoras(home) {
  let count = 0;
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (readFileSync(`/proc/${pid}/comm`, 'utf8').trim() !== 'velmora') continue;
      const environ = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
      if (environ.includes(`HOME=${home}`)) count += 1;
    } catch {
      // gone meanwhile
    }
  }
  return count;
}

async function waitFor(probe, what) {
  for (let i = 0; i < 300; i += 1) {
    const value = await probe();
    if (value) return value;
    await sleep(100);
  }
  throw new Error(`never happened: ${what}`);
}

const waitForWindow = (env, name) =>
  waitFor(async () => {
    const ids = await windowsNamed(env, name);
    return ids.length > 0 ? ids : null;
  }, `a window named ${name}`);

async function dialogs(env) {
  const found = [];
  for (const id of await windowsNamed(env, 'Velmora')) {
    const { out } = await run('xprop', ['-id', id, '_NET_WM_WINDOW_TYPE'], toolEnv(env));
    if (out.includes('_NET_WM_WINDOW_TYPE_DIALOG')) found.push(id);
  }
  return found;
}

const activeWindowName = async (env) => (await run('xdotool', ['getactivewindow', 'getwindowname'], toolEnv(env))).out.trim();

async function pressIn(env, id, keys) {
  await run('xdotool', ['windowactivate', '--sync', id], toolEnv(env));
  await waitFor(async () => (await run('xdotool', ['getactivewindow'], toolEnv(env))).out.trim() === String(Number(id)), 'the window is active');
  await run('xdotool', ['key', '--clearmodifiers', keys], toolEnv(env));
}

// Ctrl+W in each window of that name until none is left. On a loaded machine a
// synthetic press has gone unanswered although its window was active, so a
// window still open after 8 s gets the key again.
async function closeWithKeys(env, name) {
  for (let attempt = 0; attempt < 4; attempt += 1) {
    const ids = await windowsNamed(env, name);
    if (ids.length === 0) return;
    for (const id of ids) await pressIn(env, id, 'ctrl+w');
    for (let i = 0; i < 80 && (await windowsNamed(env, name)).length > 0; i += 1) await sleep(100);
  }
  assert.deepEqual(await windowsNamed(env, name), [], `${name} closes`);
}

function exited(child) {
  return new Promise((done) => {
    if (child.exitCode !== null || child.signalCode !== null) done(child.exitCode);
    else child.once('exit', (code) => done(code));
  });
}

test('links and later launches reach the running instance, which stays until Quit', async () => {
  await withDesktop(async (desktop) => {
    const { env } = desktop;
    const primary = desktop.start();
    await waitForWindow(env, 'Velmora');

    assert.equal(await launch(velmoraBinary, env, ['velmora://history/open']), 0);
    const [history] = await waitForWindow(env, 'Velmora History');
    assert.equal(ourVelmoras(desktop.home), 1);

    // Invalid links each show the failure dialog; the later launch still exits 0.
    assert.equal(await launch(velmoraBinary, env, ['velmora://capture/area/']), 0);
    await waitFor(async () => (await dialogs(env)).length === 1, 'the failure dialog');
    assert.equal(await launch(velmoraBinary, env, [`velmora://capture/area${'a'.repeat(107)}`]), 0);
    await waitFor(async () => (await dialogs(env)).length === 2, 'a second failure dialog');

    // The menu's Ctrl+, opens the settings; a bare later launch then brings the
    // history forward, which ranks above the settings.
    await pressIn(env, history, 'ctrl+comma');
    await waitForWindow(env, 'Velmora Settings');
    await waitFor(async () => (await activeWindowName(env)) === 'Velmora Settings', 'the settings window is active');
    assert.equal(await launch(velmoraBinary, env, []), 0);
    await waitFor(async () => (await activeWindowName(env)) === 'Velmora History', 'the history comes forward');

    // With every window closed (the dialogs with Escape, the rest with the
    // menu's Ctrl+W), --show-coordinator before a link runs only the link.
    for (const id of await dialogs(env)) await pressIn(env, id, 'Escape');
    await waitFor(async () => (await dialogs(env)).length === 0, 'the dialogs close');
    for (const name of ['Velmora Settings', 'Velmora History', 'Velmora']) await closeWithKeys(env, name);
    assert.equal(await launch(velmoraBinary, env, ['--show-coordinator', 'velmora://history/open']), 0);
    await waitForWindow(env, 'Velmora History');
    await sleep(500);
    assert.deepEqual(await windowsNamed(env, 'Velmora'), [], 'no coordinator for a link');

    // Closing the last window leaves the application running.
    await closeWithKeys(env, 'Velmora History');
    await sleep(1000);
    assert.equal(primary.exitCode, null, primary.stderrText);

    // A bare launch with no window shows the coordinator; Quit in it ends the
    // application with status 0.
    assert.equal(await launch(velmoraBinary, env, []), 0);
    const [coordinator] = await waitForWindow(env, 'Velmora');
    await pressIn(env, coordinator, 'ctrl+q');
    assert.equal(await exited(primary), 0, primary.stderrText);
  });
});

test('xdg-open hands a link to the running instance through the installed desktop entry', async () => {
  await withDesktop(async (desktop) => {
    const { env } = desktop;
    const installed = await run(join(top, 'scripts/install-desktop-entry'), [velmoraBinary], env);
    assert.equal(installed.code, 0, installed.err);
    const entry = readFileSync(join(env.XDG_DATA_HOME, 'applications/com.velmora.desktop.desktop'), 'utf8');
    assert.match(entry, new RegExp(`^Exec=${velmoraBinary.replace(/[.+]/g, '\\$&')} %u$`, 'm'));
    assert.match(entry, /^MimeType=x-scheme-handler\/velmora;$/m);
    const handler = await run('xdg-mime', ['query', 'default', 'x-scheme-handler/velmora'], env);
    assert.equal(handler.out.trim(), 'com.velmora.desktop.desktop');
    // The icon the entry names, in the user's icon theme at every size the
    // build rendered, and the metainfo that software centres read.
    assert.match(entry, /^Icon=velmora$/m);
    for (const size of ['16x16', '24x24', '32x32', '48x48', '64x64', '128x128', '256x256', '512x512']) {
      assert.ok(existsSync(join(env.XDG_DATA_HOME, `icons/hicolor/${size}/apps/velmora.png`)), size);
    }
    assert.ok(existsSync(join(env.XDG_DATA_HOME, 'icons/hicolor/scalable/apps/velmora.svg')));
    assert.match(readFileSync(join(env.XDG_DATA_HOME, 'metainfo/com.velmora.desktop.metainfo.xml'), 'utf8'), /<id>com\.velmora\.desktop<\/id>/);

    desktop.start();
    await waitForWindow(env, 'Velmora');
    const opened = await run('xdg-open', ['velmora://history/open'], env);
    assert.equal(opened.code, 0, opened.err);
    await waitForWindow(env, 'Velmora History');
    assert.equal(ourVelmoras(desktop.home), 1);
  });
});

function invokeScript(command, args = {}) {
  return {
    script: `const done = arguments[arguments.length - 1];
      window.__VELMORA_IPC__.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)}).then(
        (value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
    args: [],
  };
}

test('copy_automation_url copies from the settings window only', async () => {
  await withVelmora(async (session, app) => {
    await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
    const refused = await session.call('POST', '/execute/async',
      invokeScript('copy_automation_url', { url: 'velmora://history/open' }));
    assert.deepEqual(refused, {
      ok: false,
      error: { code: 'outputFailed', message: 'The automation URL could not be copied.', recoverable: true },
    });

    await session.call('POST', '/execute/async', invokeScript('show_settings')).catch(() => {});
    await waitForWindow(app.env, 'Velmora Settings');
    const handle = await session.until(async () => {
      for (const candidate of await session.call('GET', '/window/handles')) {
        await session.call('POST', '/window', { handle: candidate });
        const label = await session.execute('return window.__VELMORA_IPC__ ? window.__VELMORA_IPC__.label : null;').catch(() => null);
        if (label === 'settings') return candidate;
      }
      return null;
    }, 'the settings window is driven');
    assert.ok(handle);
    const copied = await session.call('POST', '/execute/async',
      invokeScript('copy_automation_url', { url: 'velmora://history/open' }));
    assert.deepEqual(copied, { ok: true, value: null });
    const clipboard = await run('xclip', ['-o', '-selection', 'clipboard'], toolEnv(app.env));
    assert.equal(clipboard.out, 'velmora://history/open');
  });
});
