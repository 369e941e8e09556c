// Small tools for the end-to-end tests that look at the desktop around
// velmora: X programs run in a UTF-8 locale, windows found by their page,
// commands invoked from a page, the session folders in the cache, and the
// loudness of what the private sound server played.

import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { runProgram } from './childOutput.mjs';
import { launch, namedWindows, READINESS_LIMIT_MS, sleep, windowInfo } from './harness.mjs';

const fixtures = fileURLToPath(new URL('./fixtures/', import.meta.url));

export const toolEnv = (env) => ({ ...env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', LANGUAGE: '' });

// Runs a program to its end; answers its exit code and output (stdout as a Buffer with `binary`).
export async function run(program, args, env, { binary = false } = {}) {
  const { code, out, err } = await runProgram(program, args, { env: toolEnv(env), binary });
  return { code, out, err };
}

// Starts a program in the background on the test's display; `stop()` ends it.
export function background(program, args, env) {
  const child = spawn(program, args, { env: toolEnv(env), stdio: ['ignore', 'pipe', 'inherit'] });
  child.output = '';
  child.stdout.on('data', (chunk) => {
    child.output += chunk;
  });
  child.stop = () =>
    new Promise((done) => {
      if (child.exitCode !== null || child.signalCode !== null) return done();
      child.once('exit', done);
      child.kill('SIGTERM');
    });
  return child;
}

// Polls until `probe` answers a truthy value; a hang guard, not a timing check.
export async function waitFor(probe, what, attempts = 300) {
  for (let i = 0; i < attempts; i += 1) {
    const value = await probe();
    if (value) return value;
    await sleep(100);
  }
  throw new Error(`never happened: ${what}`);
}

export const xdotool = (env, ...args) => run('xdotool', args, env);

// The decimal id of the active window, as xdotool prints it.
export async function activeWindow(env) {
  const { out } = await run('xprop', ['-root', '_NET_ACTIVE_WINDOW'], env);
  const match = out.match(/window id # (0x[0-9a-f]+)/);
  return match ? Number(match[1]) : null;
}

// Switches the driver to the window whose label or URL `matches`; answers its handle.
export async function switchTo(session, matches, what) {
  return waitFor(async () => {
    for (const handle of await session.call('GET', '/window/handles')) {
      // A window listed a moment ago may be gone.
      const switched = await session.call('POST', '/window', { handle }).then(() => true, () => false);
      if (!switched) continue;
      const page = await session
        .execute('return { url: location.href, label: window.__VELMORA_IPC__ ? window.__VELMORA_IPC__.label : "" };')
        .catch(() => null);
      if (page && matches(page)) return handle;
    }
    return null;
  }, what);
}

// The labels of every window the driver sees, with their URLs.
export async function pages(session) {
  const found = [];
  for (const handle of await session.call('GET', '/window/handles')) {
    const switched = await session.call('POST', '/window', { handle }).then(() => true, () => false);
    if (!switched) continue;
    const page = await session
      .execute('return { url: location.href, label: window.__VELMORA_IPC__ ? window.__VELMORA_IPC__.label : "" };')
      .catch(() => null);
    if (page) found.push({ handle, ...page });
  }
  return found;
}

// A live capture overlay or editor page: a `capture-` window that is not the
// hidden pre-warmed one (which a start that could not lease it leaves beside
// its own overlays, and which a finished capture may build anew).
export const isLiveCapturePage = (page) => page.label.startsWith('capture-') && !page.url.includes('prewarm=1');

// Invokes a command from the current page; answers {ok, value} or {ok: false, error}.
export function invoke(session, command, args = {}) {
  return session.call('POST', '/execute/async', {
    script: `const done = arguments[arguments.length - 1];
      window.__VELMORA_IPC__.invoke(arguments[0], arguments[1]).then(
        (value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
    args: [command, args],
  });
}

export const cacheFolder = (env) => join(env.XDG_CACHE_HOME, 'com.velmora.desktop');

// The screenshot session folders in the cache (none when the folder is absent).
export function sessionFolders(env) {
  const folder = join(cacheFolder(env), 'sessions');
  return existsSync(folder) ? readdirSync(folder).map((name) => join(folder, name)) : [];
}

// Every file below `folder`, relative to it.
export function filesBelow(folder) {
  return readdirSync(folder, { recursive: true }).map(String).sort();
}

// The presented capture overlays of one size (built hidden, an overlay counts
// once it is mapped), left to right.
export async function presentedOverlays(env, width, height) {
  const found = [];
  for (const window of await namedWindows(env)) {
    if (window.name !== 'Velmora' || window.width !== width || window.height !== height) continue;
    if ((await windowInfo(env, window.id)).mapState === 'IsViewable') found.push(window);
  }
  return found.sort((a, b) => a.x - b.x);
}

// Opens the capture `link` until `count` overlays of width x height are
// presented; answers them from left to right. A start whose pages miss the
// readiness limit (a busy machine, the sanitizer build) is withdrawn, as it
// should be: once its windows are gone the user asks again, and so does this.
// How often a capture start is asked for before a test gives up: on a slow
// machine (the sanitizer build on two cores) the first starts can all miss the
// page's readiness limit and be withdrawn.
export const START_ATTEMPTS = 5;

export async function openCapture(binary, env, link, options = {}) {
  return openCaptureBy(async () => {
    const code = await launch(binary, env, [link]);
    if (code !== 0) throw new Error(`velmora ${link} exited with ${code}`);
  }, env, options);
}

// The same with the capture shortcut typed on the keyboard.
export const openCaptureByShortcut = (env, options = {}) =>
  openCaptureBy(() => xdotool(env, 'key', 'ctrl+shift+a'), env, options);

// The same with any `start` (a command line the desktop runs, for one).
export async function openCaptureBy(start, env, { count = 1, width = 1920, height = 1080 } = {}) {
  for (let attempt = 0; attempt < START_ATTEMPTS; attempt += 1) {
    await start();
    let built = false;
    const found = await waitFor(async () => {
      const shown = await presentedOverlays(env, width, height);
      if (shown.length === count) return shown;
      const pending = (await namedWindows(env)).some((w) => w.name === 'Velmora' && w.width === width && w.height === height);
      built ||= pending;
      return built && !pending && attempt < START_ATTEMPTS - 1 ? 'withdrawn' : null;
    }, `${count} presented overlays`, 600);
    if (found !== 'withdrawn') return found;
  }
  throw new Error('every capture start was withdrawn');
}

// The capture start withdraws its overlays when a page is not ready by then.
export { READINESS_LIMIT_MS };

// The driver handles of the live capture overlays (the hidden pre-warmed one is not one of them).
export async function overlayHandles(session) {
  const found = [];
  for (const handle of await session.call('GET', '/window/handles')) {
    const switched = await session.call('POST', '/window', { handle }).then(() => true, () => false);
    if (!switched) continue;
    const url = await session.url().catch(() => '');
    if (url.includes('view=capture') && !url.includes('prewarm=1')) found.push(handle);
  }
  return found;
}

export const textOf = (session, css) =>
  session.execute(`return document.querySelector(${JSON.stringify(css)})?.textContent ?? null;`);

// Opens the overlay of a capture `link` (velmora://record/area) and leaves the
// driver on its page; answers the overlay's mode hint. A page can show its hint
// and still be withdrawn when the start's readiness limit passes unpresented,
// so only an overlay presented, or still there after the limit, counts; a
// withdrawn start is asked again.
export async function openOverlayPage(session, app, link) {
  // The metric of a start whose overlays were presented: the readiness limit
  // withdraws only a start that was not.
  const presentations = () => app.linesMatching?.(/ metric operation=shortcutToOverlay /) ?? 0;
  for (let attempt = 0; attempt < START_ATTEMPTS; attempt += 1) {
    const presentedBefore = presentations();
    const code = await launch(app.binary, app.env, [link]);
    if (code !== 0) throw new Error(`velmora ${link} exited with ${code}`);
    // The start runs once the second instance has handed the link over and exited.
    const asked = Date.now();
    // A start withdrawn before its page took the overlay over never shows one.
    const handles = await session
      .until(async () => {
        const found = await overlayHandles(session);
        return found.length > 0 ? found : null;
      }, 'the capture overlay', 200)
      .catch(() => null);
    if (!handles) continue;
    const [overlay] = handles;
    await session.call('POST', '/window', { handle: overlay });
    let hint = await session.until(() => textOf(session, '.capture-overlay__hint'), 'the mode hint', 150).catch(() => null);
    while (presentations() === presentedBefore && Date.now() < asked + READINESS_LIMIT_MS + 2000) await sleep(100);
    if (!(await overlayHandles(session)).includes(overlay)) hint = null;
    else await session.call('POST', '/window', { handle: overlay });
    if (hint) return hint;
  }
  throw new Error('every capture start was withdrawn');
}

// Runs a capture `link` as a desktop shortcut of a Wayland session runs it
// (`app.launch`) until the overlays of `outputs` outputs are drawn; the driver
// is left on the last overlay's page. Only a presented start counts, as its
// metric in the app's log says: a page can draw its surface and still be
// withdrawn by the start's readiness limit, which the log names too. A
// withdrawn start is reported and asked again, START_ATTEMPTS times at most.
export async function openDrawnOverlays(session, app, link, outputs = 1) {
  const presented = () => app.linesMatching(/ metric operation=shortcutToOverlay /);
  const withdrawn = () => app.linesMatching(/ capture-readiness-timeout /);
  const drawn = async () => {
    let count = 0;
    for (const overlay of (await pages(session)).filter((page) => page.label.startsWith('capture-'))) {
      // An overlay listed a moment ago may be gone with a withdrawn start.
      const switched = await session.call('POST', '/window', { handle: overlay.handle }).then(() => true, () => false);
      if (switched && (await session.execute('return !!document.querySelector(".capture-overlay__surface");').catch(() => false))) count += 1;
    }
    return count;
  };
  // The screen's read for the start (a frozen frame or the desktop's context), before any overlay is built.
  const read = () => app.linesMatching(/ metric operation=captureContextDiscovery /);
  for (let attempt = 1; attempt <= START_ATTEMPTS; attempt += 1) {
    const [presentedBefore, withdrawnBefore, readBefore] = [presented(), withdrawn(), read()];
    const code = await app.launch([link]);
    if (code !== 0) throw new Error(`velmora ${link} exited with ${code}`);
    const outcome = await session
      .until(async () => {
        if (withdrawn() > withdrawnBefore) return 'withdrawn';
        return presented() > presentedBefore && (await drawn()) >= outputs ? 'drawn' : null;
      }, `the overlay surfaces of ${outputs} output(s)`)
      .catch((error) => {
        const stage =
          presented() > presentedBefore ? 'the start was presented' : read() > readBefore ? 'the screen was read, the start not presented' : 'the screen was never read';
        throw new Error(`${error.message} (start ${attempt} of ${START_ATTEMPTS}: ${stage})`);
      });
    if (outcome === 'drawn') return;
    process.stderr.write(`${link}: the start was withdrawn for its readiness limit (start ${attempt} of ${START_ATTEMPTS})\n`);
  }
  throw new Error(`${link}: all ${START_ATTEMPTS} starts were withdrawn for their readiness limit`);
}

// Asks the overlay page to close every capture overlay, once this call has
// answered; the page may go with its overlay before the answer is read, which
// is no failure.
export async function closeOverlaysFromPage(session) {
  await session
    .execute('setTimeout(() => window.__VELMORA_IPC__.invoke("close_capture_overlays"), 0); return true;')
    .catch(() => null);
}

// Starts an xterm titled `title` and makes it the active window, as the
// application the user works in.
export async function startTerminal(env, title, geometry = '80x24+200+200') {
  const terminal = background('xterm', ['-title', title, '-geometry', geometry], env);
  const id = await waitFor(async () => (await xdotool(env, 'search', '--name', `^${title}$`)).out.trim().split('\n')[0], title);
  await xdotool(env, 'windowactivate', '--sync', id);
  // Velmora's own window, mapped late on a loaded machine, can take the focus
  // after the terminal got it: the terminal is activated again, as the user
  // would click it.
  await waitFor(async () => {
    if ((await activeWindow(env)) === Number(id)) return true;
    await xdotool(env, 'windowactivate', id);
    return false;
  }, `${title} is active`).catch(async (error) => {
    const active = await activeWindow(env);
    const name = active === null ? 'none' : (await xdotool(env, 'getwindowname', String(active))).out.trim();
    throw new Error(`${error.message}; the active window: ${name}`);
  });
  return { terminal, id: Number(id) };
}

// Clicks the button (or menu item) once it is there: views show some controls
// only after their first load. The click runs after the script has answered,
// and that answer may still be lost when the click closes this very window (the
// driver then reports a script result it could not parse): the step after a
// click checks what it did, so a lost answer is no failure here.
export async function clickButton(session, scope, text) {
  const find = `const scope = document.querySelector(arguments[0]) ?? document;
     const button = [...scope.querySelectorAll('button,[role="menuitem"]')].find(
       (b) => !b.disabled && (b.textContent.trim() === arguments[1] || b.getAttribute('aria-label') === arguments[1]));`;
  await session.until(() => session.execute(`${find} return !!button;`, [scope, text]), `a button "${text}" in ${scope}`);
  await session
    .execute(`${find} if (!button) return false; setTimeout(() => button.click(), 0); return true;`, [scope, text])
    .catch(() => null);
}

// The recording settings the region starts of the tests and the start
// benchmark ask for: system audio through the harness's null sink, no devices.
export const RECORDING_SETTINGS = {
  microphone: false,
  microphoneDeviceId: null,
  systemAudio: true,
  camera: false,
  cameraDeviceId: null,
  showsCursor: true,
  showMouseClicks: false,
  recordKeyboardShortcuts: false,
  frameRate: 30,
  quality: 'high',
  codec: 'h264',
  outputScale: 'original',
};

// The phases of a recording that has not ended yet.
export const LIVE_RECORDING_PHASES = ['starting', 'recording', 'paused', 'pausing', 'resuming', 'stopping', 'cancelling'];

// The recording as the provider reports it to the current page.
export async function recordingStatus(session) {
  const answer = await invoke(session, 'recording_status');
  if (!answer.ok) throw new Error(`recording_status: ${JSON.stringify(answer)}`);
  return answer.value;
}

// Waits until the recording is in `phase`; a failed recording throws its error.
export async function untilRecordingPhase(session, phase) {
  return waitFor(async () => {
    const now = await recordingStatus(session);
    if (now?.phase === 'failed') throw new Error(`the recording failed: ${JSON.stringify(now.error)}`);
    return now?.phase === phase ? now : null;
  }, `the recording is ${phase}`, 1200);
}

// Runs a program with `input` on its standard input; answers its standard output as a Buffer.
export async function pipeThrough(program, args, input, env = process.env) {
  const { code, out, err } = await runProgram(program, args, { env: toolEnv(env), input, binary: true });
  if (code !== 0) throw new Error(`${program} exited with ${code}: ${err}`);
  return out;
}

// The pixels of an image file's bytes (ImageMagick decodes it): its size and
// `at(x, y)`, the [red, green, blue] there.
export async function imagePixels(bytes) {
  const [width, height] = (await pipeThrough('identify', ['-format', '%w %h', '-'], bytes)).toString().split(' ').map(Number);
  const rgb = await pipeThrough('convert', ['-', '-depth', '8', 'rgb:-'], bytes);
  return {
    width,
    height,
    at: (x, y) => [...rgb.subarray((y * width + x) * 3, (y * width + x) * 3 + 3)],
  };
}

// The whole display as the X server shows it, as pixels.
export async function screenPixels(env) {
  const { out } = await run('import', ['-window', 'root', 'png:-'], env, { binary: true });
  return imagePixels(out);
}

// The image on the clipboard, once there is one.
export async function clipboardImage(env) {
  const bytes = await waitFor(async () => {
    const image = await run('xclip', ['-selection', 'clipboard', '-t', 'image/png', '-o'], env, { binary: true });
    return image.code === 0 && image.out.length > 0 ? image.out : null;
  }, 'an image on the clipboard');
  return imagePixels(bytes);
}

// The window-relative centre of the first element matching `css` in the
// current page (an overlay or editor covers its display from 0, 0).
export const centreOf = (session, css) =>
  session.until(
    () =>
      session.execute(
        `const el = document.querySelector(arguments[0]);
         if (!el) return null;
         const r = el.getBoundingClientRect();
         return r.width > 0 ? [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)] : null;`,
        [css],
      ),
    `the element ${css}`,
  );

// A press, a drag through the middle and a release with the real pointer.
export async function drag(env, [x0, y0], [x1, y1]) {
  await xdotool(env, 'mousemove', String(x0), String(y0));
  await xdotool(env, 'mousedown', '1');
  await xdotool(env, 'mousemove', String(Math.round((x0 + x1) / 2)), String(Math.round((y0 + y1) / 2)));
  await xdotool(env, 'mousemove', String(x1), String(y1));
  await xdotool(env, 'mouseup', '1');
}

export const clickAt = async (env, [x, y]) => {
  await xdotool(env, 'mousemove', String(x), String(y));
  await xdotool(env, 'click', '1');
};

// A click on the element matching `css`, again while `done` is not true: the
// first press can land while the editor's toolbar is still being mounted.
export async function clickUntil(session, env, css, done, what) {
  for (let attempt = 0; attempt < 4; attempt += 1) {
    await clickAt(env, await centreOf(session, css));
    for (let i = 0; i < 20; i += 1) {
      if (await done()) return;
      await sleep(100);
    }
  }
  throw new Error(`never happened: ${what}`);
}

// A wallpaper whose every pixel tells where it is: red and green are x and y
// modulo 256, blue the high bits of both. A captured image then shows which
// part of the screen it holds; `wallpaperPoint` reads a pixel back.
export async function coordinateWallpaper(env, width = 1920, height = 1080) {
  // Raw BGRX, the root's own pixel layout.
  const bgrx = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; y += 1)
    for (let x = 0; x < width; x += 1) bgrx.set([((x >> 8) << 4) | (y >> 8), y & 255, x & 255, 0], (y * width + x) * 4);
  const file = join(env.HOME, 'coordinates.bgrx');
  writeFileSync(file, bgrx);
  const set = await run('/usr/bin/python3', [join(fixtures, 'root_wallpaper.py'), file, String(width), String(height)], env);
  if (set.code !== 0) throw new Error(`the wallpaper was not set: ${set.err}`);
}

export const wallpaperPoint = ([red, green, blue]) => [((blue >> 4) << 8) | red, ((blue & 15) << 8) | green];

// The loudness (RMS of 16-bit samples) of the loudest quarter second the
// private sound server played in the next `seconds`, read from its null sink's
// monitor.
export async function soundLevel(env, seconds) {
  const folder = mkdtempSync(join(tmpdir(), 'velmora-sound-'));
  try {
    const file = join(folder, 'sound.raw');
    await run('timeout', [String(seconds), 'parec', '--raw', '--format=s16le', '--channels=1', '--rate=8000', '-d', 'velmora_null.monitor', file], env);
    const bytes = existsSync(file) ? readFileSync(file) : Buffer.alloc(0);
    const chunk = 2 * 2000;
    let loudest = 0;
    for (let start = 0; start + chunk <= bytes.length; start += chunk) {
      let sum = 0;
      for (let i = start; i < start + chunk; i += 2) sum += bytes.readInt16LE(i) ** 2;
      loudest = Math.max(loudest, Math.sqrt(sum / (chunk / 2)));
    }
    return loudest;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// WCAG relative luminance and contrast of sRGB colours.
const channel = (value) => {
  const c = value / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
};
const luminance = ([r, g, b]) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
const ratio = (a, b) => {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
};

// The pixels inside a client rectangle of the screen, 2 px in from its edges.
function pixelsIn(screen, { x, y, width, height }) {
  const pixels = [];
  for (let py = Math.ceil(y) + 2; py < Math.floor(y + height) - 2; py += 1) {
    for (let px = Math.ceil(x) + 2; px < Math.floor(x + width) - 2; px += 1) pixels.push(screen.at(px, py));
  }
  return pixels;
}

// The most common colour inside a rectangle of the screen: a surface's own background.
export function backgroundIn(screen, rect) {
  const counts = new Map();
  for (const pixel of pixelsIn(screen, rect)) {
    const key = pixel.join(',');
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  return [...counts].sort((a, b) => b[1] - a[1])[0][0].split(',').map(Number);
}

// A control's text against its own background, as a WCAG contrast ratio: the
// pixel farthest from the background in luminance (glyph stems reach the full
// text colour).
export function textContrast(screen, rect) {
  const background = backgroundIn(screen, rect);
  return Math.max(...pixelsIn(screen, rect).map((pixel) => ratio(pixel, background)));
}
