// Drives the video editor window of an end-to-end velmora: opening a seeded
// recording from the history, keys through xdotool, and page reads.

import { spawnSync } from 'node:child_process';
import { linkSync, mkdtempSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import assert from 'node:assert/strict';

import { runProgram } from './childOutput.mjs';
import { velmoraBinary, windowInfo, windowsNamed } from './harness.mjs';

// A folder beside the build with a hard link of velmora, whose
// /proc/self/exe is then in the folder, where it looks for its helper, and the
// `velmora-native` that `place(path, folder)` puts there: { folder, binary }.
// The caller removes the folder.
export function velmoraWithHelper(prefix, place) {
  const folder = mkdtempSync(join(dirname(velmoraBinary), prefix));
  linkSync(velmoraBinary, join(folder, 'velmora'));
  place(join(folder, 'velmora-native'), folder);
  return { folder, binary: join(folder, 'velmora') };
}

const toolEnv = (env) => ({ ...env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', LANGUAGE: '' });

export async function xdotool(env, args) {
  const { code, out } = await runProgram('xdotool', args, { env: toolEnv(env), stderr: 'inherit' });
  if (code !== 0) throw new Error(`xdotool ${args.join(' ')} exited with ${code}`);
  return out.trim();
}

export function invoke(session, command, args) {
  return session.call('POST', '/execute/async', {
    script: `const done = arguments[arguments.length - 1];
      window.__VELMORA_IPC__.invoke(arguments[0], arguments[1]).then(
        (value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
    args: [command, args],
  });
}

// Switches the session to the window whose page URL contains `part`.
export function switchTo(session, part) {
  return session.until(async () => {
    for (const handle of await session.call('GET', '/window/handles')) {
      const switched = await session.call('POST', '/window', { handle }).then(() => true, () => false);
      if (switched && (await session.url().catch(() => '')).includes(part)) return handle;
    }
    return null;
  }, `a window showing ${part}`);
}

export const button = (session, text) =>
  session.execute(
    `const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0]);
     return b ? { disabled: b.disabled } : null;`,
    [text],
  );

export const clickButton = (session, text) =>
  session.execute(
    `const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0] && !b.disabled);
     if (b) b.click();
     return !!b;`,
    [text],
  );

export const project = (path) => JSON.parse(readFileSync(path, 'utf8'));

/** Opens the seeded recording's editor from the history and waits for its header. */
export async function openEditor(session, seeded) {
  // The coordinator's page (index.html, no view) when it is open, else the first page with the bridge.
  let chosen = null;
  for (const handle of await session.call('GET', '/window/handles')) {
    await session.call('POST', '/window', { handle });
    if (!(await session.execute('return !!window.__VELMORA_IPC__;'))) continue;
    chosen ??= handle;
    if (!(await session.url()).includes('view=')) {
      chosen = handle;
      break;
    }
  }
  assert.ok(chosen, 'a page with the bridge');
  await session.call('POST', '/window', { handle: chosen });
  const opened = await invoke(session, 'reedit_history_item', { id: seeded.historyId });
  assert.deepEqual(opened, { ok: true, value: null });
  await switchTo(session, `view=history-editor&historyId=${seeded.historyId}`);
  try {
    await session.until(() => button(session, 'Export video'), 'the video editor');
  } catch (error) {
    const shown = await session.execute('return document.body.innerText;').catch(() => '');
    throw new Error(`${error.message}; the window shows: ${shown}`);
  }
}

/** Presses `keys` (space separated) in the editor window from the X keyboard, as a person would. */
export async function pressInEditor(session, env, keys) {
  const [editor] = await session.until(async () => {
    const ids = await windowsNamed(env, 'Velmora Editor');
    return ids.length > 0 ? ids : null;
  }, 'the editor window');
  await xdotool(env, ['windowactivate', '--sync', editor]);
  await xdotool(env, ['key', '--clearmodifiers', ...keys.split(' ')]);
}

/** The editor window's X id and its page's offset on the screen (the page fills the window's client area). */
export async function editorWindow(env) {
  const [id] = await until(async () => {
    const ids = await windowsNamed(env, 'Velmora Editor');
    return ids.length > 0 ? ids : null;
  }, 'the editor window');
  const info = await windowInfo(env, id);
  return { id, x: info.x, y: info.y, width: info.width, height: info.height };
}

/** The screen rectangle (X pixels) of the first element matching `css` in the editor page. */
export async function screenRect(session, env, css) {
  const rect = await session.execute(
    `const r = document.querySelector(arguments[0])?.getBoundingClientRect();
     return r ? { left: r.left, top: r.top, width: r.width, height: r.height } : null;`,
    [css],
  );
  assert.ok(rect, `no ${css} on the page`);
  const window = await editorWindow(env);
  return { x: Math.round(window.x + rect.left), y: Math.round(window.y + rect.top), width: Math.round(rect.width), height: Math.round(rect.height) };
}

/** Clicks the middle of the element matching `css` with the X pointer, as a person would. */
export async function clickInEditor(session, env, css) {
  const { id } = await editorWindow(env);
  const rect = await screenRect(session, env, css);
  await xdotool(env, ['windowactivate', '--sync', id]);
  await xdotool(env, ['mousemove', '--sync', String(rect.x + Math.floor(rect.width / 2)), String(rect.y + Math.floor(rect.height / 2))]);
  await xdotool(env, ['click', '1']);
}

/** The RGB bytes the X server shows in `rect` (ImageMagick's import of the root window). */
export function screenPixels(env, rect) {
  const result = spawnSync('import', ['-window', 'root', '-crop', `${rect.width}x${rect.height}+${rect.x}+${rect.y}`, '-depth', '8', 'rgb:-'], {
    env: toolEnv(env),
    maxBuffer: 64 * 1024 * 1024,
  });
  if (result.status !== 0) throw new Error(`import failed: ${result.stderr}`);
  return result.stdout;
}

/** How many bytes of two same-sized pixel buffers differ by more than noise. */
export function differingBytes(a, b) {
  let count = 0;
  for (let i = 0; i < Math.min(a.length, b.length); i += 1) if (Math.abs(a[i] - b[i]) > 24) count += 1;
  return count;
}

/**
 * The pixels of `rect` once they stand still: two reads half a second apart
 * that differ in at most `tolerance` of their bytes (a share of them).
 */
export async function stillPixels(env, rect, { tolerance = 0, what = 'the picture' } = {}) {
  let before = screenPixels(env, rect);
  for (let attempt = 0; attempt < 20; attempt += 1) {
    await new Promise((done) => setTimeout(done, 500));
    const now = screenPixels(env, rect);
    if (differingBytes(before, now) <= now.length * tolerance) return now;
    before = now;
  }
  throw new Error(`${what} never stood still`);
}

async function until(probe, what, attempts = 300) {
  for (let i = 0; i < attempts; i += 1) {
    const value = await probe();
    if (value) return value;
    await new Promise((done) => setTimeout(done, 100));
  }
  throw new Error(`never happened: ${what}`);
}
