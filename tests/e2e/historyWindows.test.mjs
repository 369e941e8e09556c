// The windows History opens, driven with the real pointer and keyboard on a
// 1920x1080 desktop and checked as the X server shows them: the re-edit window
// (fitted, localized, closed by Control+Return with the edit on the clipboard
// and in History), the card menu inside the window, Open handed to a viewer
// that stays in the foreground while History keeps answering, the missing file
// manager named, a 4K picture previewed inside the screen, a recording played
// in its preview, an icon on every window, the selection's boxes staying
// where they are shown as the first is checked, and Quick history's active row
// marked at a contrast that can be seen. With
// VELMORA_UPDATE_SCREENSHOTS=1 the History and editor windows are also written
// to app/desktop/screenshots/ for the AppStream metadata.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { randomUUID } from 'node:crypto';

import { runProgram } from './childOutput.mjs';
import { launch, namedWindows, sleep, velmoraBinary, windowsNamed, windowInfo, withVelmora } from './harness.mjs';
import { invoke, run, soundLevel, switchTo, waitFor, xdotool } from './desktopTools.mjs';
import { createLibrary, seedScreenshots, sqlite } from './seedHistory.mjs';
import { seedRecording } from './seedRecording.mjs';
import { differingBytes, screenPixels } from './videoEditorDriver.mjs';

const top = resolve(new URL('.', import.meta.url).pathname, '../..');
const updateScreenshots = process.env.VELMORA_UPDATE_SCREENSHOTS === '1';

// The work area openbox announces: x, y, width, height.
async function workArea(env) {
  const { out } = await run('xprop', ['-root', '_NET_WORKAREA'], env);
  const [x, y, width, height] = out.split('=')[1].split(',').map((part) => Number(part.trim()));
  return { x, y, width, height };
}

// The one shown window titled `name`.
const windowNamed = (env, name) =>
  waitFor(async () => {
    const [id] = await windowsNamed(env, name);
    if (!id) return null;
    const info = await windowInfo(env, id);
    return info.mapState === 'IsViewable' ? { id, ...info } : null;
  }, `the window "${name}"`);

// The sizes of the icons a window carries in _NET_WM_ICON.
async function iconSizes(env, id) {
  const { out } = await run('xprop', ['-id', id, '_NET_WM_ICON'], env);
  return [...out.matchAll(/Icon \((\d+) x (\d+)\)/g)].map((match) => Number(match[1]));
}

async function assertIcon(env, id, what) {
  const sizes = await iconSizes(env, id);
  assert.ok(sizes.includes(16) && sizes.includes(48), `${what} carries the application icon (sizes ${sizes})`);
}

// The centre of the element `css` (or of the button labelled `label` in it),
// in the page's coordinates.
const centreOf = (session, css, label = null) =>
  session.until(
    () => session.execute(
      `const scope = document.querySelector(arguments[0]);
       if (!scope) return null;
       const element = arguments[1] === null ? scope : [...scope.querySelectorAll('button,[role="menuitem"]')].find(
         (b) => b.textContent.trim() === arguments[1] || b.getAttribute('aria-label') === arguments[1]);
       if (!element) return null;
       const r = element.getBoundingClientRect();
       return r.width > 0 ? { x: r.x + r.width / 2, y: r.y + r.height / 2 } : null;`,
      [css, label],
    ),
    `${label ?? css} in the page`,
  );

// A real click on the element `css` / button `label` of the page in `window`.
async function clickIn(env, session, window, css, label = null) {
  const at = await centreOf(session, css, label);
  await xdotool(env, 'mousemove', String(Math.round(window.x + at.x)), String(Math.round(window.y + at.y)));
  await xdotool(env, 'click', '1');
}

// A real press, glide and release between two page points of `window`.
async function dragIn(env, window, from, to) {
  await xdotool(env, 'mousemove', String(window.x + from.x), String(window.y + from.y));
  await xdotool(env, 'mousedown', '1');
  for (let i = 1; i <= 6; i += 1) {
    const x = Math.round(from.x + ((to.x - from.x) * i) / 6);
    const y = Math.round(from.y + ((to.y - from.y) * i) / 6);
    await xdotool(env, 'mousemove', String(window.x + x), String(window.y + y));
  }
  await xdotool(env, 'mouseup', '1');
}

async function pipeThrough(program, args, input) {
  return (await runProgram(program, args, { input, stderr: 'inherit' })).out;
}

// Width, height and pixel signature of a PNG in memory or on disk.
const describePng = (bytes) => pipeThrough('identify', ['-format', '%w %h %#', 'png:-'], bytes);

async function openHistory(session, app) {
  assert.equal(await launch(app.binary, app.env, ['velmora://history/open']), 0);
  await switchTo(session, (page) => page.url.includes('view=history') && !page.url.includes('history-editor'), 'the history page');
}

async function saveLanguage(session, language) {
  const current = await invoke(session, 'get_app_settings');
  assert.equal(current.ok, true, JSON.stringify(current.error));
  const saved = await invoke(session, 'save_app_settings', { settings: { ...current.value, language } });
  assert.equal(saved.ok, true, JSON.stringify(saved.error));
}

function writeScreenshot(env, id, name) {
  if (!updateScreenshots) return Promise.resolve();
  const folder = join(top, 'app/desktop/screenshots');
  mkdirSync(folder, { recursive: true });
  return run('import', ['-window', id, `png:${join(folder, name)}`], env);
}

test('re-edit: a fitted, localized editor window that Control+Return copies and closes', async () => {
  // The first is re-edited; the others fill History as a user's would.
  const rows = [
    { id: randomUUID(), title: 'Release notes', width: 490, height: 300, createdAtMs: Date.now() - 60_000, accent: '#2f6fde' },
    { id: randomUUID(), title: 'Build dashboard', width: 640, height: 400, createdAtMs: Date.now() - 3_600_000, accent: '#1f9d6b' },
    { id: randomUUID(), title: 'Design review', width: 560, height: 420, createdAtMs: Date.now() - 7_200_000, accent: '#b0469c' },
    { id: randomUUID(), title: 'Error dialog', width: 420, height: 260, createdAtMs: Date.now() - 90_000_000, accent: '#d9822b' },
  ];
  let seeded;
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
      const [coordinator] = await windowsNamed(env, 'Velmora');
      if (coordinator) await assertIcon(env, coordinator, 'the coordinator');
      await openHistory(session, app);
      const history = await windowNamed(env, 'Velmora History');
      await assertIcon(env, history.id, 'the history window');
      const card = `[data-history-id="${rows[0].id}"]`;
      await centreOf(session, `${card} .history-preview`);
      await writeScreenshot(env, history.id, 'history.png');

      // The card menu of the first row opens inside the window and no header covers it.
      await clickIn(env, session, history, card, `More actions for ${rows[0].title}`);
      const menu = await session.until(() => session.execute(
        `const items = [...document.querySelectorAll('.history-card__menu-list [role="menuitem"]')];
         if (items.length === 0) return null;
         return items.map((item) => {
           const r = item.getBoundingClientRect();
           const top = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
           return { text: item.textContent.trim(), inside: r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth,
                    visible: !!top && item.contains(top) };
         });`), 'the card menu');
      assert.deepEqual(menu.filter((item) => !item.inside || !item.visible), [], JSON.stringify(menu));
      assert.ok(menu.some((item) => item.text === 'Rename') && menu.some((item) => item.text === 'Preview'), JSON.stringify(menu));
      await xdotool(env, 'key', 'Escape');

      // Re-edit with the real pointer on the history window's display.
      await clickIn(env, session, history, card, 'Re-edit');
      const editor = await windowNamed(env, 'Velmora Editor');
      await assertIcon(env, editor.id, 'the editor');
      const area = await workArea(env);
      // Fitted: the preferred size fits the work area, centred across it and a little low.
      assert.deepEqual([editor.width, editor.height], [980, 720]);
      assert.ok(Math.abs(editor.x + editor.width / 2 - (area.x + area.width / 2)) <= 4, `centred: ${JSON.stringify(editor)}`);
      assert.ok(editor.y >= area.y && editor.y + editor.height <= area.y + area.height, `inside the work area: ${JSON.stringify(editor)}`);
      await switchTo(session, (page) => page.url.includes(`view=history-editor&historyId=${rows[0].id}`), 'the editor page');
      // Built like every interactive window: the page has its bootstrap.
      assert.equal(await session.execute('return typeof window.__VELMORA_WINDOW_BOOTSTRAP__?.token;'), 'string');
      // One image pixel per page pixel: the 490-pixel picture is not blown up.
      const stage = await session.until(() => session.execute(
        `const r = document.querySelector('.annotation-editor__stage')?.getBoundingClientRect();
         return r && r.width > 0 ? { x: r.x, y: r.y, width: r.width, height: r.height } : null;`), 'the stage');
      assert.deepEqual([Math.round(stage.width), Math.round(stage.height)], [490, 300]);
      // The toolbar does not cover the picture.
      const overlap = await session.execute(
        `const s = document.querySelector('.annotation-editor__stage').getBoundingClientRect();
         return [...document.querySelectorAll('.annotation-floating-toolbar')].some((bar) => {
           const b = bar.getBoundingClientRect();
           return b.width > 0 && b.left < s.right && b.right > s.left && b.top < s.bottom && b.bottom > s.top;
         });`);
      assert.equal(overlap, false);
      // Nor does the flattened-image notice cover the toolbar.
      const covered = await session.execute(
        `const notice = document.querySelector('.history-editor__notice')?.getBoundingClientRect();
         const bar = document.querySelector('.annotation-editor__topbar')?.getBoundingClientRect();
         return !!notice && !!bar && notice.left < bar.right && notice.right > bar.left && notice.top < bar.bottom && notice.bottom > bar.top;`);
      assert.equal(covered, false);

      // A rectangle drawn with the pointer, then Control+Return.
      await clickIn(env, session, editor, '.annotation-floating-toolbar', 'Rectangle');
      await dragIn(env, editor, { x: Math.round(stage.x + 60), y: Math.round(stage.y + 50) },
        { x: Math.round(stage.x + 300), y: Math.round(stage.y + 220) });
      await session.until(() => session.execute('return document.querySelectorAll(".annotation-editor__layer > *").length > 0;'), 'the rectangle');
      // Unsaved edits in a history editor hold a restart back.
      const restart = await invoke(session, 'restart_app');
      assert.equal(restart.ok, false);
      await writeScreenshot(env, editor.id, 'editor.png');

      const copiedAt = Date.now();
      await xdotool(env, 'key', '--clearmodifiers', 'ctrl+Return');
      await waitFor(async () => (await windowsNamed(env, 'Velmora Editor')).length === 0, 'the editor closes');
      console.log(`# the re-edit window was gone ${Date.now() - copiedAt} ms after Control+Return`);
      const clipboard = await waitFor(async () => {
        const image = await run('xclip', ['-selection', 'clipboard', '-t', 'image/png', '-o'], env, { binary: true });
        return image.code === 0 && image.out.length > 0 ? image.out : null;
      }, 'an image on the clipboard');
      const [width, height, signature] = (await describePng(clipboard)).split(' ');
      assert.deepEqual([width, height], ['490', '300']);
      const [, , seededSignature] = (await describePng(readFileSync(seeded[0].mediaPath))).split(' ');
      assert.notEqual(signature, seededSignature, 'the clipboard holds the edited picture');

      // History shows the edit as its newest item, with its own thumbnail.
      await switchTo(session, (page) => page.url.includes('view=history') && !page.url.includes('history-editor'), 'the history page');
      const newest = await session.until(() => session.execute(
        `const cards = [...document.querySelectorAll('.history-card')];
         if (cards.length <= arguments[0]) return null;
         const image = cards[0].querySelector('img');
         return image && image.complete && image.naturalWidth > 0 ? cards[0].dataset.historyId : null;`, [rows.length]), 'the edit in History');
      assert.notEqual(newest, rows[0].id);
      assert.equal(sqlite(env, `select count(*) from history_items where id = '${newest}' and edit_project_path is not null`).trim(), '1');

      // In French the re-edit window is titled in French, and so is its page.
      await saveLanguage(session, 'fr');
      await clickIn(env, session, history, card, 'Retoucher');
      const french = await windowNamed(env, 'Éditeur Velmora');
      await switchTo(session, (page) => page.url.includes(`historyId=${rows[0].id}`), 'the French editor page');
      await session.until(() => session.execute('return document.documentElement.lang === "fr";'), 'a French page');
      // Closed with nothing edited: no question asked.
      await xdotool(env, 'windowactivate', '--sync', french.id);
      await xdotool(env, 'key', '--clearmodifiers', 'ctrl+w');
      await waitFor(async () => (await windowsNamed(env, 'Éditeur Velmora')).length === 0, 'the French editor closes');
    },
    {
      args: ['--show-coordinator'],
      screen: '1920x1080',
      prepare: async (env) => {
        await createLibrary(velmoraBinary, env);
        seeded = seedScreenshots(env, rows);
        for (const row of seeded) {
          drawPicture(row.mediaPath, row.width, row.height, row.accent);
          sqlite(env, `update history_items set size_bytes = ${statSync(row.mediaPath).size} where id = '${row.id}'`);
        }
      },
    },
  );
});

// A picture with something to look at in the store's screenshots.
function drawPicture(path, width, height, accent) {
  const result = spawnSync('convert', [
    '-size', `${width}x${height}`, 'gradient:#f4f7fb-#c9d6ea',
    '-fill', '#ffffff', '-draw', `roundrectangle 24,24 ${width - 24},${height - 24} 14,14`,
    '-fill', accent, '-draw', `rectangle 48,56 ${Math.round(width * 0.55)},76`,
    '-fill', '#9aa8bd', '-draw', `rectangle 48,96 ${width - 60},108`, '-draw', `rectangle 48,124 ${width - 110},136`,
    '-draw', `rectangle 48,152 ${width - 80},164`,
    '-fill', '#ff4a5e', '-draw', `circle ${width - 90},${height - 80} ${width - 60},${height - 80}`,
    `png:${path}`,
  ]);
  if (result.status !== 0) throw new Error(`convert failed: ${result.stderr}`);
}

// A PNG handler that stays in the foreground, as a viewer started by a
// generic opener does: it notes its process id and arguments, then sleeps.
function registerSleepingViewer(env) {
  const script = join(env.HOME, 'sleeping-viewer');
  writeFileSync(script, `#!/bin/sh\necho "$$ $*" > "${join(env.HOME, 'viewer-started')}"\nexec sleep 30\n`);
  chmodSync(script, 0o755);
  const applications = join(env.XDG_DATA_HOME, 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(join(applications, 'sleeping-viewer.desktop'),
    `[Desktop Entry]\nType=Application\nName=Sleeping viewer\nExec=${script} %f\nMimeType=image/png;\nNoDisplay=true\n`);
  mkdirSync(env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(join(env.XDG_CONFIG_HOME, 'mimeapps.list'), '[Default Applications]\nimage/png=sleeping-viewer.desktop\n');
  return join(env.HOME, 'viewer-started');
}

const alive = (pid) => existsSync(`/proc/${pid}`) && !readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]?.startsWith('Z');

test('Open hands the picture to a viewer that stays open while History keeps answering; a 4K picture previews inside the screen', async () => {
  const rows = [
    { id: randomUUID(), title: 'Wide dashboard', width: 3840, height: 2160, createdAtMs: Date.now() - 1_000 },
    { id: randomUUID(), title: 'Second shot', width: 320, height: 200, createdAtMs: Date.now() - 2_000 },
  ];
  let seeded;
  let started;
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
      await openHistory(session, app);
      const history = await windowNamed(env, 'Velmora History');
      const card = `[data-history-id="${rows[1].id}"]`;
      await clickIn(env, session, history, card, `More actions for ${rows[1].title}`);
      await clickIn(env, session, history, '.history-card__menu-list', 'Open');
      const [pid, path] = (await waitFor(() => existsSync(started) && readFileSync(started, 'utf8').trim(), 'the viewer starts')).split(' ');
      assert.equal(path, seeded[1].mediaPath);

      // While the viewer runs, History's own commands answer and its search filters.
      const timings = [];
      for (const [command, args] of [
        ['query_history', { query: { search: null, kind: null, favoritesOnly: false, createdFromMs: null, createdBeforeMs: null, after: null, limit: 50 } }],
        ['get_app_settings', {}],
      ]) {
        const asked = Date.now();
        const answer = await invoke(session, command, args);
        timings.push(`${command} ${Date.now() - asked} ms`);
        assert.equal(answer.ok, true, JSON.stringify(answer.error));
        if (command === 'get_app_settings') {
          const savedAt = Date.now();
          const saved = await invoke(session, 'save_app_settings', { settings: answer.value });
          timings.push(`save_app_settings ${Date.now() - savedAt} ms`);
          assert.equal(saved.ok, true, JSON.stringify(saved.error));
        }
      }
      await clickIn(env, session, history, 'input.history__search');
      await xdotool(env, 'type', '--delay', '20', 'Second');
      await session.until(async () => (await session.execute('return document.querySelectorAll(".history-card").length;')) === 1, 'search filters');
      assert.ok(alive(Number(pid)), 'the viewer is still open while History answered');
      console.log(`# with the viewer open: ${timings.join(', ')}`);
      process.kill(Number(pid), 'SIGTERM');
      await xdotool(env, 'key', '--clearmodifiers', 'ctrl+a', 'BackSpace');
      await session.until(async () => (await session.execute('return document.querySelectorAll(".history-card").length;')) === 2, 'both cards again');

      // No file manager on this desktop: the card says so.
      const hasFileManager = (await run('gio', ['mime', 'inode/directory'], env)).out.includes('Default application');
      if (!hasFileManager) {
        await clickIn(env, session, history, card, `More actions for ${rows[1].title}`);
        await clickIn(env, session, history, '.history-card__menu-list', 'Show in file manager');
        const alert = await session.until(() => session.execute('return document.querySelector(".history-error[role=alert] span")?.textContent ?? null;'), 'the error');
        assert.equal(alert, 'No file manager is installed.');
      }

      // The newest item, 3840x2160, previewed from a link on a 1920x1080 screen:
      // the window fits the work area and shows the whole picture, left and right halves.
      assert.equal(await launch(app.binary, env, ['velmora://history/latest/preview']), 0);
      const preview = await windowNamed(env, 'Quick Look');
      await assertIcon(env, preview.id, 'the preview');
      const area = await workArea(env);
      assert.ok(preview.x >= area.x && preview.y >= area.y && preview.x + preview.width <= area.x + area.width
        && preview.y + preview.height <= area.y + area.height, `the preview inside the work area: ${JSON.stringify(preview)}`);
      // The colour of one screen pixel, as RRGGBB.
      const colour = async (x, y) => {
        const { out } = await run('import', ['-window', 'root', '-crop', `1x1+${x}+${y}`, '-depth', '8', 'txt:-'], env);
        return (out.match(/#([0-9A-F]{6})/i) ?? [])[1]?.toUpperCase() ?? '';
      };
      const middle = preview.y + Math.round(preview.height / 2);
      const left = await waitFor(async () => {
        const found = await colour(preview.x + Math.round(preview.width * 0.1), middle);
        return found.startsWith('FF0000') ? found : null;
      }, 'the red left half in the preview');
      assert.ok(left);
      assert.match(await colour(preview.x + Math.round(preview.width * 0.9), middle), /^0000FF/);
    },
    {
      args: ['--show-coordinator'],
      screen: '1920x1080',
      prepare: async (env) => {
        await createLibrary(velmoraBinary, env);
        seeded = seedScreenshots(env, rows);
        const halves = spawnSync('convert', ['-size', '1920x2160', 'xc:#ff0000', '-size', '1920x2160', 'xc:#0000ff', '+append', `png:${seeded[0].mediaPath}`]);
        assert.equal(halves.status, 0, String(halves.stderr));
        started = registerSleepingViewer(env);
      },
    },
  );
});

// The share of pixels in an RGB buffer with a strong colour: the test
// pattern's bars, where a window's background or a black picture has none.
function vividShare(pixels) {
  let vivid = 0;
  for (let i = 0; i + 2 < pixels.length; i += 3) {
    if (Math.max(pixels[i], pixels[i + 1], pixels[i + 2]) - Math.min(pixels[i], pixels[i + 1], pixels[i + 2]) > 128) vivid += 1;
  }
  return vivid / (pixels.length / 3);
}

// How long a preview sits open before its first play: a start that waits about
// as long is the fault, whatever the machine's speed.
const OPEN_MS = 12_000;

test('a recording plays in its Quick Look window, picture and sound, at the first press however long the window was open, and again after its end', async () => {
  let seeded;
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
      await openHistory(session, app);
      await windowNamed(env, 'Velmora History');
      const shown = await invoke(session, 'quick_look_history_item', { id: seeded.historyId });
      assert.equal(shown.ok, true, JSON.stringify(shown.error));
      const preview = await windowNamed(env, 'Quick Look');
      await assertIcon(env, preview.id, 'the preview');

      // The video's colour bars fill the window above its button; the picture
      // opens in no window of its own.
      const picture = { x: preview.x + 8, y: preview.y + 8, width: preview.width - 16, height: Math.round(preview.height * 0.7) };
      const frame = () => {
        const pixels = screenPixels(env, picture);
        return vividShare(pixels) > 0.5 ? pixels : null;
      };
      const first = await waitFor(frame, 'the first frame inside the preview');
      assert.deepEqual((await namedWindows(env)).filter((window) => window.name.includes('renderer')).map((window) => window.name), []);

      // The window stays open a while before the press. The sound server's
      // clock for an output that had only been paused ran on meanwhile, and
      // picture and sound stood as still as long as the window had been open.
      await sleep(OPEN_MS);
      const button = [String(preview.x + Math.round(preview.width / 2)), String(preview.y + preview.height - 12)];
      await xdotool(env, 'windowactivate', '--sync', preview.id);
      await xdotool(env, 'mousemove', '--sync', ...button);
      await xdotool(env, 'click', '1');
      const pressed = Date.now();
      const moved = () => {
        const now = frame();
        return now !== null && differingBytes(first, now) > 1000;
      };
      await waitFor(moved, 'the picture plays');
      const startedMs = Date.now() - pressed;
      assert.ok(startedMs < OPEN_MS / 2, `the picture moved ${startedMs} ms after the press, after ${OPEN_MS / 1000} s open`);
      const level = await soundLevel(env, 3);
      assert.ok(level > 300, `the recording's tone plays (level ${level.toFixed(0)})`);

      // Played to its end, the preview shows its first frame again and plays
      // again at the next press.
      await waitFor(() => differingBytes(first, screenPixels(env, picture)) < 100, 'the first frame again after the end', 200);
      await xdotool(env, 'click', '1');
      await waitFor(moved, 'the picture playing again');
    },
    {
      args: ['--show-coordinator'],
      pulse: true,
      prepare: async (env) => {
        await createLibrary(velmoraBinary, env);
        seeded = seedRecording(env, { width: 500, height: 300, durationMs: 6000, systemAudio: true });
      },
    },
  );
});

test('selecting: Select at the right, the cards stay put as the first is checked, so the next box is where it was shown, and both go', async () => {
  const rows = [0, 1, 2, 3].map((i) => ({ id: randomUUID(), title: `Pick ${i}`, width: 320, height: 200, createdAtMs: Date.now() - (i + 1) * 1_000 }));
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
      await openHistory(session, app);
      const history = await windowNamed(env, 'Velmora History');
      // Select sits at the header's right end, even on a line of its own.
      const select = await centreOf(session, '.history__select');
      assert.ok(select.x > history.width - 120, `Select at the right of the header (its centre at x ${select.x} of ${history.width})`);
      await clickIn(env, session, history, '.history__select');
      const box = (id) => `[data-history-id="${id}"] .history-card__check`;
      // Where the second card's box is shown before anything is selected.
      const shown = await session.until(
        () => session.execute('const r = document.querySelector(arguments[0])?.getBoundingClientRect(); return r && r.width > 0 ? { x: r.x, y: r.y, width: r.width, height: r.height } : null;', [box(rows[1].id)]),
        'the second box',
      );
      await clickIn(env, session, history, box(rows[0].id));
      await session.until(() => session.execute('return document.querySelector(".history-selection")?.textContent.includes("1 selected");'), 'one selected');
      // The upper part of the box, where a user aims as well as at its middle.
      await xdotool(env, 'mousemove', String(Math.round(history.x + shown.x + shown.width / 2)), String(Math.round(history.y + shown.y + 3)));
      await xdotool(env, 'click', '1');
      await session.until(() => session.execute('return document.querySelector(".history-selection")?.textContent.includes("2 selected");'), 'the second box checked where it was shown');
      await clickIn(env, session, history, '.history-selection', 'Delete selected');
      await clickIn(env, session, history, '[role="dialog"]', 'Delete selected (2)');
      await waitFor(() => sqlite(env, 'select count(*) from history_items').trim() === '2', 'two items deleted', 50);
      const left = sqlite(env, 'select id from history_items order by created_at_ms desc').trim().split('\n');
      assert.deepEqual(left, [rows[2].id, rows[3].id], 'the two checked items are the ones deleted');
    },
    {
      args: ['--show-coordinator'],
      prepare: async (env) => {
        await createLibrary(velmoraBinary, env);
        seedScreenshots(env, rows);
      },
    },
  );
});

// WCAG's relative luminance of an 8-bit [red, green, blue] and the contrast of two.
const luminance = (rgb) => {
  const [r, g, b] = rgb.map((v) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
};
const contrast = (a, b) => {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
};

test('Quick history marks its active row so it can be seen, with the row focused and with the search focused', async () => {
  const rows = [0, 1, 2].map((i) => ({ id: randomUUID(), title: `Quick ${i}`, width: 320, height: 200, createdAtMs: Date.now() - (i + 1) * 1_000 }));
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
      await xdotool(env, 'key', 'ctrl+shift+h');
      await switchTo(session, (page) => page.url.includes('quick=1'), 'the quick history page');
      await session.until(() => session.execute('return document.querySelectorAll(".quick-history__row").length === 3;'), 'three rows');
      const quick = await windowNamed(env, 'Velmora History');
      // The row's left edge against its own fill, read from the screen.
      const marking = async (id) => {
        const r = await session.execute('const r = document.getElementById(arguments[0]).getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height };', [`quick-history-${id}`]);
        const y = Math.round(quick.y + r.y + r.height / 2);
        const pixels = screenPixels(env, { x: Math.round(quick.x + r.x), y, width: Math.round(r.width), height: 1 });
        const at = (x) => [...pixels.subarray(x * 3, x * 3 + 3)];
        return contrast(at(1), at(Math.round(r.width) - 12));
      };
      const cases = [
        ['the second row, focused by Down twice', ['Down', 'Down'], rows[1].id],
        ['the same row with the search focused by Control+F', ['ctrl+f'], rows[1].id],
      ];
      for (const [what, keys, id] of cases) {
        for (const key of keys) await xdotool(env, 'key', key);
        await session.until(() => session.execute('return document.getElementById(arguments[0])?.classList.contains("is-active");', [`quick-history-${id}`]), `${what}: active`);
        let seen = 0;
        await waitFor(async () => (seen = await marking(id)) >= 3, `${what}: a mark of 3:1 contrast`, 30).catch(() => {});
        assert.ok(seen >= 3, `${what}: the active row's mark has contrast ${seen.toFixed(2)}:1`);
      }
    },
    {
      args: ['--show-coordinator'],
      prepare: async (env) => {
        await createLibrary(velmoraBinary, env);
        seedScreenshots(env, rows);
      },
    },
  );
});
