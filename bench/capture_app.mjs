// The capture path's speed in the running app, each part on a private Xvfb with
// openbox, medians over ROUNDS rounds (12 unless set):
//   - the capture shortcut to the overlay shown (1920x1080, warm capture worker,
//     pre-warmed overlay): the app's own `shortcutToOverlay` figure (from its log)
//     and, from outside, the key sent with xdotool to the overlay's MapNotify;
//     target 100 ms. Reference in the same run: a full-screen grab by `maim`.
//   - velmora's processor use with an overlay open and the pointer at rest, from
//     /proc/<pid>/stat over 10 s; target 3% of one core.
//   - the overlay page's first script to its `capture_overlay_ready` in live mode
//     (a recording start with a compositing manager); target 150 ms.
//   - one loupe redraw after a pointer move over a frozen 3840x2160 frame, in
//     WebKitGTK; target 2 ms.
//   - a confirmed region of a 1080p frozen frame to the visible editor: the
//     app's own `screenshotToEditor` figure; target 150 ms.
// Every figure is printed with the machine's load average: the machine may be
// shared, and the wall figures are mostly waiting for a core when it is.
// A benchmark, not a test: it reports and never fails on time.
//   VELMORA_BINARY=build/bench/bin/velmora node bench/capture_app.mjs <log of velmora's standard error>

import { spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';

import { namedWindows, sleep, velmoraBinary, withDesktop, withVelmora } from '../tests/e2e/harness.mjs';
import { invoke, openCapture, run, switchTo, waitFor, xdotool } from '../tests/e2e/desktopTools.mjs';

const ROUNDS = Number(process.env.ROUNDS ?? 12);
const CPU_SECONDS = 10;
// Velmora's standard error under the driver: the driver's own, which the
// wrapper script sends to this file.
const driverLog = process.argv[2];

const median = (values) => {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const ms = (value) => (Number.isFinite(value) ? `${value.toFixed(value < 10 ? 2 : 0)} ms` : 'n/a');
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const report = (line) => console.log(`${line} [load ${load()}]`);

// The `metric` lines velmora wrote for one operation, in order.
const metricLines = (text, operation) =>
  [...text.matchAll(new RegExp(`metric operation=${operation} durationMs=(\\d+)`, 'g'))].map((match) => Number(match[1]));

// Watches the root window's children through xev: answers the time (ms, this
// process's clock) of each MapNotify of a window of the given size. xev prints
// an event's lines together but its blank separator before the next event, so
// the lines are read one by one.
function mapWatcher(env, width, height) {
  const child = spawn('stdbuf', ['-oL', 'xev', '-root', '-event', 'substructure'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const sizes = new Map();
  const maps = [];
  let pending = '';
  let kind = '';
  child.stdout.on('data', (chunk) => {
    const now = performance.now();
    pending += chunk;
    const lines = pending.split('\n');
    pending = lines.pop();
    for (const line of lines) {
      if (/^\S/.test(line)) kind = line.split(' ')[0];
      const sized = line.match(/ window (0x[0-9a-f]+), \(-?\d+,-?\d+\), width (\d+), height (\d+)/);
      if (sized) sizes.set(sized[1], `${sized[2]}x${sized[3]}`);
      const mapped = line.match(/ window (0x[0-9a-f]+), override/);
      if (kind === 'MapNotify' && mapped && sizes.get(mapped[1]) === `${width}x${height}`) maps.push(now);
    }
  });
  return { maps, stop: () => child.kill('SIGTERM') };
}

// Wall milliseconds of one program run to its end.
async function timed(program, args, env) {
  const started = performance.now();
  const { code, err } = await run(program, args, env);
  if (code !== 0) throw new Error(`${program} failed: ${err}`);
  return performance.now() - started;
}

// User + system ticks of one process and, apart, of its descendants still alive.
function cpuTicks(pid) {
  const stat = (id) => readFileSync(`/proc/${id}/stat`, 'utf8').replace(/^.*\) /, '').split(' ');
  const own = stat(pid);
  const children = new Map();
  for (const name of readdirSync('/proc').filter((entry) => /^\d+$/.test(entry))) {
    try {
      const fields = stat(name);
      children.set(Number(name), { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // gone meanwhile
    }
  }
  let below = 0;
  const queue = [pid];
  while (queue.length > 0) {
    const parent = queue.shift();
    for (const [id, entry] of children) {
      if (entry.parent !== parent) continue;
      below += entry.ticks;
      queue.push(id);
    }
  }
  return { own: Number(own[11]) + Number(own[12]), below };
}

const prewarmed = async (env) =>
  (await namedWindows(env)).some((window) => window.name === 'Velmora' && window.width === 1 && window.height === 1);
const fullOverlays = async (env, width, height) =>
  (await namedWindows(env)).filter((window) => window.name === 'Velmora' && window.width === width && window.height === height);

async function shortcutToOverlay() {
  await withDesktop(
    async (desktop) => {
      const { env } = desktop;
      const app = desktop.start();
      const watcher = mapWatcher(env, 1920, 1080);
      try {
        await waitFor(() => prewarmed(env), 'the pre-warmed overlay', 600);
        const outside = [];
        const reference = [];
        let withdrawn = 0;
        let measuredAtRest = false;
        for (let round = 0; round < ROUNDS; round += 1) {
          // The warm overlay's page loads after its window is made: give it time.
          await waitFor(() => prewarmed(env), 'the pre-warmed overlay again', 600);
          await sleep(3000);
          reference.push(await timed('maim', ['-u', join(desktop.home, 'reference.png')], env));
          const mapped = watcher.maps.length;
          const sent = performance.now();
          await xdotool(env, 'key', 'ctrl+shift+a');
          // On a loaded machine a start can miss its page's readiness limit and
          // be withdrawn (the app then shows its failure notice): counted apart.
          const shown = await waitFor(() => watcher.maps.length > mapped, 'the overlay mapped', 150).then(() => true, () => false);
          if (!shown) {
            withdrawn += 1;
            await xdotool(env, 'key', 'Escape');
            continue;
          }
          outside.push(watcher.maps[mapped] - sent);
          await waitFor(() => metricLines(app.stderrText, 'shortcutToOverlay').length >= outside.length, 'the shortcutToOverlay line', 600);
          if (!measuredAtRest) {
            measuredAtRest = true;
            await processorAtRest(env, app.pid);
          }
          await xdotool(env, 'key', 'Escape');
          await waitFor(async () => (await fullOverlays(env, 1920, 1080)).length === 0, 'the overlay closes', 600);
        }
        const own = metricLines(app.stderrText, 'shortcutToOverlay');
        report(`shortcutToOverlay (app's figure), 1920x1080, warm: median ${ms(median(own))} of ${own.length} (target <= 100 ms); ` +
          `key sent to overlay mapped: median ${ms(median(outside))}; reference maim full-screen grab: median ${ms(median(reference))}` +
          (withdrawn > 0 ? `; ${withdrawn} starts withdrawn` : ''));
        const preparation = metricLines(app.stderrText, 'frozenCapturePreparation');
        if (preparation.length > 0) report(`  of which frozenCapturePreparation (helper freezes the display): median ${ms(median(preparation))}`);
      } finally {
        watcher.stop();
      }
    },
    { screen: '1920x1080' },
  );
}

// With the overlay open and the pointer still: the tracker keeps polling.
async function processorAtRest(env, pid) {
  await sleep(1000);
  const hz = Number((await run('getconf', ['CLK_TCK'], env)).out.trim()) || 100;
  const before = cpuTicks(pid);
  const started = performance.now();
  await sleep(CPU_SECONDS * 1000);
  const after = cpuTicks(pid);
  const seconds = (performance.now() - started) / 1000;
  const percent = (ticks) => ((ticks / hz / seconds) * 100).toFixed(2);
  report(`velmora processor use, overlay open, pointer at rest, ${seconds.toFixed(1)} s: ${percent(after.own - before.own)}% of one core ` +
    `(target <= 3%); its WebKit processes: ${percent(after.below - before.below)}%`);
}

// The driver session's overlay page, once its window is presented.
async function overlayPage(session, app, link, size) {
  await openCapture(app.binary, app.env, link, size);
  await switchTo(session, (page) => page.label.startsWith('capture-') && !page.url.includes('prewarm=1'), 'the overlay page');
}

async function closeOverlays(session, env, size) {
  await invoke(session, 'close_capture_overlays').catch(() => {});
  await waitFor(async () => (await fullOverlays(env, size.width, size.height)).length === 0, 'the overlays close', 600);
}

async function overlayReadiness() {
  await withVelmora(
    async (session, app) => {
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
      const size = { width: 1920, height: 1080 };
      const ready = [];
      const fromNavigation = [];
      for (let round = 0; round < ROUNDS; round += 1) {
        await overlayPage(session, app, 'velmora://record/area', size);
        const marks = await session.until(
          () =>
            session.execute(`const [start] = performance.getEntriesByName('velmora-page-start');
              const [ready] = performance.getEntriesByName('velmora-capture-overlay-ready');
              return start && ready ? { start: start.startTime, ready: ready.startTime } : null;`),
          'the readiness marks',
        );
        ready.push(marks.ready - marks.start);
        fromNavigation.push(marks.ready);
        await closeOverlays(session, app.env, size);
      }
      report(`overlay page first script to capture_overlay_ready, live: median ${ms(median(ready))} (target <= 150 ms); ` +
        `from the page's navigation start: median ${ms(median(fromNavigation))}`);
    },
    { screen: '1920x1080', compositor: true },
  );
}

// Records each loupe redraw in the page: the canvas calls from its clearing
// fill to the centre pixel read back, timed. WebKit's clock is coarse (about 1 ms), so each recorded redraw is also
// replayed REPLAYS times in a row, which times the same calls finely.
const LOUPE_PROBE = `
  const canvas = document.querySelector('.capture-pixel-loupe canvas');
  if (!canvas) return false;
  const context = canvas.getContext('2d');
  const probe = (window.__loupeProbe = { draws: [], calls: [], current: null, started: null });
  const proto = CanvasRenderingContext2D.prototype;
  context.fillRect = function (...args) {
    if (args[0] === 0 && args[1] === 0 && args[2] === canvas.width) {
      probe.started = performance.now();
      probe.current = [['fillRect', args, this.fillStyle]];
    }
    return proto.fillRect.apply(this, args);
  };
  context.drawImage = function (...args) {
    if (probe.current) probe.current.push(['drawImage', args]);
    return proto.drawImage.apply(this, args);
  };
  context.getImageData = function (...args) {
    const data = proto.getImageData.apply(this, args);
    if (probe.started !== null) {
      const end = performance.now();
      probe.draws.push(end - probe.started);
      probe.current.push(['getImageData', args]);
      probe.calls.push(probe.current);
      probe.started = null;
      probe.current = null;
    }
    return data;
  };
  return true;`;

const LOUPE_REPLAY = `
  const REPLAYS = 25;
  const canvas = document.querySelector('.capture-pixel-loupe canvas');
  const context = canvas.getContext('2d');
  const proto = CanvasRenderingContext2D.prototype;
  const each = [];
  for (const calls of window.__loupeProbe.calls) {
    const started = performance.now();
    for (let i = 0; i < REPLAYS; i += 1) {
      for (const [name, args, fill] of calls) {
        if (fill !== undefined) context.fillStyle = fill;
        proto[name].apply(context, args);
      }
    }
    each.push((performance.now() - started) / REPLAYS);
  }
  return each;`;

async function loupeRedraw() {
  await withVelmora(
    async (session, app) => {
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
      const size = { width: 3840, height: 2160 };
      await xdotool(app.env, 'mousemove', '1000', '1000');
      await overlayPage(session, app, 'velmora://capture/area', size);
      await xdotool(app.env, 'mousemove', '1010', '1010');
      await session.until(() => session.execute(LOUPE_PROBE), 'the loupe canvas');
      const moves = Math.max(ROUNDS, 40);
      for (let i = 0; i < moves; i += 1) {
        await xdotool(app.env, 'mousemove', String(200 + ((i * 97) % 3400)), String(200 + ((i * 61) % 1700)));
        await sleep(60);
      }
      // The pointer at rest: the tracker's re-reports must not redraw it.
      const moved = await session.execute('return window.__loupeProbe.draws.length;');
      await sleep(2000);
      const probe = await session.execute('return { draws: window.__loupeProbe.draws };');
      const replayed = await session.execute(LOUPE_REPLAY);
      const mean = probe.draws.reduce((sum, value) => sum + value, 0) / probe.draws.length;
      report(`loupe redraw over a frozen 3840x2160 frame (WebKitGTK): median ${ms(median(replayed))} of ${replayed.length} ` +
        `redraws for ${moves} pointer moves (target <= 2 ms); as drawn: mean ${ms(mean)} on a ~1 ms clock; ` +
        `redraws in 2 s at rest: ${probe.draws.length - moved}`);
      await closeOverlays(session, app.env, size);
    },
    { screen: '3840x2160', compositor: true },
  );
}

// Answers true two animation frames after the selection box has the given size.
const SELECTION_DRAWN = `const box = document.querySelector('.capture-selection')?.getBoundingClientRect();
  if (!box || Math.round(box.width) !== arguments[0] || Math.round(box.height) !== arguments[1]) return false;
  return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));`;

async function confirmationToEditor() {
  await withVelmora(
    async (session, app) => {
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
      const size = { width: 1920, height: 1080 };
      for (let round = 0; round < ROUNDS; round += 1) {
        await xdotool(app.env, 'mousemove', '160', '120');
        await overlayPage(session, app, 'velmora://capture/area', size);
        await session.until(() => session.execute('return !!document.querySelector(".capture-overlay__surface");'), 'the surface');
        await xdotool(app.env, 'mousedown', '1');
        await xdotool(app.env, 'mousemove', '900', '500');
        await xdotool(app.env, 'mousemove', '1760', '960');
        // Released once the dragged box is drawn at its final size, as a hand
        // that stops before letting go: the drag's last frame is not the
        // confirmation's.
        await session.until(() => session.execute(SELECTION_DRAWN, [1600, 840]), 'the selection drawn');
        await xdotool(app.env, 'mouseup', '1');
        await session.until(() => session.execute('return !!document.querySelector(".annotation-editor__stage");'), 'the editor');
        await waitFor(() => metricLines(readFileSync(driverLog, 'utf8'), 'screenshotToEditor').length > round,
          'the screenshotToEditor line', 600);
        await closeOverlays(session, app.env, size);
      }
      const own = metricLines(readFileSync(driverLog, 'utf8'), 'screenshotToEditor');
      report(`confirmation to the visible editor (app's screenshotToEditor), 1600x840 region of a 1920x1080 frozen frame: ` +
        `median ${ms(median(own))} of ${own.length} (target <= 150 ms)`);
      const crop = metricLines(readFileSync(driverLog, 'utf8'), 'frozenCaptureCrop');
      if (crop.length > 0) report(`  of which frozenCaptureCrop (helper crops and writes the region): median ${ms(median(crop))}`);
    },
    { screen: '1920x1080', compositor: true },
  );
}

const parts = { shortcutToOverlay, overlayReadiness, loupeRedraw, confirmationToEditor };
const chosen = (process.env.PARTS ?? Object.keys(parts).join(',')).split(',');
console.log(`velmora: ${velmoraBinary}, ${ROUNDS} rounds`);
for (const name of chosen) {
  try {
    await parts[name]();
  } catch (error) {
    console.log(`${name}: failed: ${error.message}`);
    process.exitCode = 1;
  }
}
