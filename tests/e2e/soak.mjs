// A day of use in one run: velmora on a private 1920x1080 desktop (Xvfb,
// openbox, PulseAudio with a null sink), driven only by X input as a person
// would drive it: area screenshots copied and read back from the clipboard,
// recordings started and stopped with the shortcuts and closed from the video
// editor's title bar, and History re-edits. Every `sampleEvery` cycles it
// prints the memory of velmora's process tree and of each kind of process in
// it, its descriptors and threads, the session folders and what was left
// behind; it fails on a crash, a cycle that does not finish, a leftover file
// or a helper that outlives its work, or a kind of process whose own memory
// grows by more than `growthLimitMiB` over the second half of a phase.
//
// runSoak({ screenshots, recordings, reedits, ... }) answers the table rows;
// bench/soak.mjs runs the full form and tests/e2e/soak.test.mjs a short one.

import { spawn } from 'node:child_process';
import { appendFileSync, existsSync as exists, mkdirSync, readdirSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { namedWindows, sleep, velmoraBinary, windowInfo, withDesktop } from './harness.mjs';
import { run, START_ATTEMPTS, xdotool } from './desktopTools.mjs';
import {
  clipboardOwners,
  diskUsage,
  fdTargets,
  leftoverFiles,
  ownByKind,
  processes,
  PROCESS_KINDS,
  processTree,
  recordingFolders,
  sampleApp,
  sessionFolders,
} from './soakProbes.mjs';

export const FULL = { screenshots: 200, recordings: 30, reedits: 20 };

const SCREEN = { width: 1920, height: 1080 };

class CycleFailure extends Error {}

// Waits on a condition for up to `seconds`, failing the cycle (not the
// harness) when it never holds; a hang guard, not a timing check.
async function until(probe, what, seconds = 30) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new CycleFailure(`never happened: ${what}`);
    await sleep(100);
  }
}

const key = (env, ...keys) => xdotool(env, 'key', '--clearmodifiers', ...keys);

// The width and height a PNG's header gives, or null for anything else.
function pngSize(bytes) {
  if (bytes.length < 24 || bytes.readUInt32BE(0) !== 0x89504e47 || bytes.toString('latin1', 12, 16) !== 'IHDR')
    return null;
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

// The types the clipboard offers now ([] when nobody owns it).
async function clipboardTargets(env) {
  const { code, out } = await run('timeout', ['5', 'xclip', '-selection', 'clipboard', '-t', 'TARGETS', '-o'], env);
  return code === 0 ? out.split('\n').filter(Boolean) : [];
}

export async function clipboardImage(env) {
  const { code, out } = await run('timeout', ['5', 'xclip', '-selection', 'clipboard', '-t', 'image/png', '-o'], env, { binary: true });
  return code === 0 ? pngSize(out) : null;
}

// Another program takes the clipboard with a line of text, as a user copying
// elsewhere would; xclip serves it in the background until someone takes it back.
export function takeClipboard(env, text) {
  const child = spawn('xclip', ['-selection', 'clipboard', '-i'], { env, stdio: ['pipe', 'ignore', 'ignore'], detached: true });
  child.stdin.end(text);
  child.unref();
  return child;
}

// The mapped top-level windows of velmora with a title, by X id.
async function appWindows(env) {
  const found = [];
  for (const w of await namedWindows(env)) {
    if (!w.name.startsWith('Velmora') || (w.width <= 1 && w.height <= 1)) continue;
    const info = await windowInfo(env, w.id);
    if (info.mapState === 'IsViewable') found.push({ ...w, ...info });
  }
  return found;
}

// _NET_FRAME_EXTENTS of a client window: the decoration the window manager draws around it.
async function frameExtents(env, id) {
  const { out } = await run('xprop', ['-id', id, '_NET_FRAME_EXTENTS'], env);
  const match = out.match(/= (\d+), (\d+), (\d+), (\d+)/);
  return match ? { left: +match[1], right: +match[2], top: +match[3], bottom: +match[4] } : null;
}

// Clicks the close button that openbox draws at the right end of the title bar.
async function clickTitleBarClose(env, window) {
  const frame = await until(() => frameExtents(env, window.id), 'the window frame');
  if (frame.top < 10) throw new CycleFailure(`window ${window.name} has no title bar`);
  const x = window.x + window.width + frame.right - Math.round(frame.top / 2) - 2;
  const y = window.y - Math.round(frame.top / 2);
  await xdotool(env, 'mousemove', '--sync', String(x), String(y));
  await sleep(150);
  await xdotool(env, 'click', '1');
}

// A region that moves and changes size from cycle to cycle, away from the edges.
function regionFor(cycle) {
  return {
    x: 160 + ((cycle * 97) % 700),
    y: 140 + ((cycle * 53) % 300),
    width: 240 + ((cycle * 61) % 500),
    height: 160 + ((cycle * 37) % 300),
  };
}

async function drag(env, region) {
  const [x, y, width, height] = [region.x, region.y, region.width, region.height].map(Math.round);
  await xdotool(env, 'mousemove', '--sync', String(x), String(y));
  await xdotool(env, 'mousedown', '1');
  for (const f of [0.25, 0.5, 0.75, 1]) {
    await xdotool(env, 'mousemove', String(Math.round(x + width * f)), String(Math.round(y + height * f)));
    await sleep(30);
  }
  await xdotool(env, 'mouseup', '1');
}

// The presented full-screen capture overlay (the pre-warmed one is 1x1 and hidden).
async function overlayShown(env) {
  return (await appWindows(env)).find((w) => w.name === 'Velmora' && w.width === SCREEN.width && w.height === SCREEN.height) ?? null;
}

// The sessions whose overlays the app withdrew for missing their page's
// readiness limit, as its log names them.
const withdrawnSessions = (app) =>
  new Set([...app.stderrText.matchAll(/capture-readiness-timeout session=(\S+)/g)].map((m) => m[1]));

// The shortcut, pressed again when the app withdrew the start for missing its
// readiness limit (on a starved machine), as a user would press it again. A
// shortcut that opened nothing without a withdrawal still fails the cycle.
async function openOverlayByShortcut(ctx, shortcut, what) {
  for (let attempt = 1; ; attempt += 1) {
    const before = withdrawnSessions(ctx.app);
    await key(ctx.env, shortcut);
    const shown = await until(async () => {
      const overlay = await overlayShown(ctx.env);
      if (overlay) return overlay;
      return [...withdrawnSessions(ctx.app)].some((id) => !before.has(id)) ? 'withdrawn' : null;
    }, what);
    if (shown !== 'withdrawn') return shown;
    ctx.withdrawnStarts = (ctx.withdrawnStarts ?? 0) + 1;
    if (attempt === START_ATTEMPTS) throw new CycleFailure(`${what}: every start was withdrawn`);
  }
}

const nothingOpen = async (env, except = []) =>
  (await appWindows(env)).filter((w) => !except.includes(w.name)).length === 0;

// ---- the cycles

// An area screenshot: the shortcut, a dragged region on the frozen screen and
// the editor's Control+C, which copies, files the capture in History and
// closes the editor; the clipboard is read back as a PNG of that region's
// size. Before it another program holds the clipboard, so what is read can
// only be this copy. The overlay turns into the editor in place, so Control+C
// is pressed again until the copy lands (before, it copies the loupe's colour
// as text at most).
export async function screenshotCycle(ctx, cycle) {
  const { env } = ctx;
  takeClipboard(env, `soak ${cycle}`);
  await until(async () => (await clipboardTargets(env)).includes('UTF8_STRING'), 'another program holds the clipboard');
  await openOverlayByShortcut(ctx, 'ctrl+shift+a', 'the capture overlay');
  await sleep(300);
  const region = regionFor(cycle);
  await drag(env, region);
  const size = await until(async () => {
    await key(env, 'ctrl+c');
    for (let i = 0; i < 10; i += 1) {
      await sleep(200);
      const image = await clipboardImage(env);
      if (image) return image;
    }
    return null;
  }, 'an image on the clipboard', 40);
  if (size.width !== region.width || size.height !== region.height)
    throw new CycleFailure(`the clipboard holds ${size.width}x${size.height}, not ${region.width}x${region.height}`);
  await until(() => nothingOpen(env), 'the editor closes after the copy');
}

const BORDER = 'Velmora Recording Border';
const EDITOR = 'Velmora Editor';

// A recording as the shortcuts make one: Control+Shift+R, Enter on the overlay
// (the whole display), the countdown, `recordingSeconds` of recording once
// frames flow, Control+Shift+S; the
// control bar turns into the video editor, which is closed with the × of its
// title bar. The first one also presses Control+Shift+R while it records: no
// second overlay may open over the running recording.
async function recordingCycle(ctx, cycle) {
  const { env } = ctx;
  const before = new Set(recordingFolders(env));
  await xdotool(env, 'mousemove', '--sync', String(SCREEN.width - 40), String(SCREEN.height - 40));
  await openOverlayByShortcut(ctx, 'ctrl+shift+r', 'the record overlay');
  await sleep(400);
  await key(env, 'Return');
  await until(async () => (await appWindows(env)).some((w) => w.name === BORDER), 'the recording border', 30);
  const name = await until(() => recordingFolders(env).find((n) => !before.has(n)), 'the recording folder');
  const folder = join(ctx.recordings, name);
  // The stop shortcut stops a recording that records (a start still under way
  // ignores it, as it should): a first segment past its header says frames flow.
  const segments = join(folder, 'segments');
  const flowing = () =>
    exists(segments) && readdirSync(segments).some((n) => /^segment-\d+\.mp4$/.test(n) && statSync(join(segments, n)).size > 16384);
  await until(flowing, 'the recording under way', 60);
  if (cycle === 0) {
    await key(env, 'ctrl+shift+r');
    await sleep(2500);
    if (await overlayShown(env)) throw new CycleFailure('Control+Shift+R opened a second overlay during the recording');
  }
  await sleep(ctx.recordingSeconds * 1000);
  await key(env, 'ctrl+shift+s');
  await until(() => exists(join(folder, 'recording.mp4')) && !exists(join(folder, '.active.lock')), 'the finished recording', 90);
  // The control bar becomes the video editor: its place and size settle first.
  const editor = await until(async () => {
    const first = (await appWindows(env)).find((w) => w.name === EDITOR && w.width > 300);
    if (!first) return null;
    await sleep(700);
    const again = (await appWindows(env)).find((w) => w.id === first.id);
    return again && ['x', 'y', 'width', 'height'].every((k) => again[k] === first[k]) ? again : null;
  }, 'the video editor', 60);
  // The editor's page loads its media before anyone reaches for the close button.
  await sleep(1000);
  await clickTitleBarClose(env, editor);
  await until(async () => !(await appWindows(env)).some((w) => w.id === editor.id), 'the video editor closes', 30);
  ctx.finishedRecordings.push(folder);
}

// ---- the run

const ownColumn = (kind) => (kind === 'network' ? 'net' : kind).padStart(7);

function formatRow(row) {
  return [
    String(row.cycle).padStart(5),
    row.kind.padEnd(10),
    row.pssMiB.toFixed(1).padStart(9),
    ...PROCESS_KINDS.map((k) => (row.own[k] === undefined ? '-' : row.own[k].toFixed(1)).padStart(ownColumn(k).length)),
    String(row.processes).padStart(5),
    String(row.fds).padStart(5),
    String(row.threads).padStart(7),
    String(row.sessions).padStart(8),
    String(row.leftovers).padStart(9),
    String(row.owners).padStart(7),
  ].join(' ');
}
const HEADER = `${'cycle'.padStart(5)} ${'kind'.padEnd(10)} ${'PSS MiB'.padStart(9)} ${PROCESS_KINDS.map(ownColumn).join(' ')} ${'procs'.padStart(5)} ${'fds'.padStart(5)} ${'threads'.padStart(7)} ${'sessions'.padStart(8)} ${'leftovers'.padStart(9)} ${'owners'.padStart(7)}`;

// The memory of a settled app: read once a second until two reads in a row
// move by less than half a MiB (the web process hands freed pages back a
// while after a page goes), at most for 15 s; the lowest of the last three.
// Its own memory decides: the tree's PSS moves with the rest of the machine.
const ownTotal = (sample) => Object.values(sample.own).reduce((sum, v) => sum + v, 0);
async function settledSample(pid) {
  const reads = [];
  for (let i = 0; i < 15; i += 1) {
    await sleep(1000);
    reads.push(sampleApp(pid));
    const [a, b, c] = reads.slice(-3).map(ownTotal);
    if (reads.length >= 3 && Math.abs(c - b) < 0.5 && Math.abs(b - a) < 0.5) break;
  }
  return reads.slice(-3).reduce((best, r) => (ownTotal(r) < ownTotal(best) ? r : best));
}

// Throws unless the app still runs; names its signal and its last output.
function checkAlive(ctx) {
  const { app } = ctx;
  if (app.exitCode === null && app.signalCode === null) return;
  const cores = readdirSync(ctx.cores).filter((n) => n.startsWith('core'));
  throw new Error(
    `velmora ended (${app.signalCode ?? `exit ${app.exitCode}`}) after ${ctx.done} cycles` +
      (cores.length ? `; core dump: ${join(ctx.cores, cores[0])}` : '') +
      `\n--- last output ---\n${app.stderrText.slice(-4000)}`,
  );
}

// What a cycle must not leave: files, folders and helpers.
async function checkLeftovers(ctx) {
  const { env } = ctx;
  // A copy's owner serves the clipboard until another program takes it, and no longer.
  takeClipboard(env, 'after');
  await until(() => clipboardOwners(processTree(ctx.app.pid), processes(), env.DISPLAY).length === 0,
    'every clipboard owner has ended once another program took the clipboard', 5);
  // A finished screenshot's session folder goes after its window, off the main
  // thread; on a busy machine that can be a moment later. One left for good stays.
  const left = await until(() => leftoverFiles(env).length === 0, 'nothing left behind', 10).then(
    () => [],
    () => leftoverFiles(env),
  );
  if (left.length) throw new CycleFailure(`left behind: ${left.join(', ')}`);
}

// The screen at a failed cycle, kept outside the desktop's folder (which goes with it).
async function screenshotOfFailure(env) {
  const path = join(tmpdir(), `velmora-soak-failure-${process.pid}-${Date.now()}.png`);
  const { code } = await run('sh', ['-c', 'xwd -root -silent | convert xwd:- "$0"', path], env);
  return code === 0 ? path : 'not taken';
}

// The per-cycle reads for the growth leave out processes younger than this
// (see ownByKind): a web process reaches its size a second or two after it
// starts (12-30 MiB at its first read, 34 a second later on a quiet machine).
export const SETTLED_SECONDS = 5;

// Idle time after every ten recordings: a fault that strikes once the app has
// been left alone after a batch shows within it.
const IDLE_AFTER_BATCH_MS = 15000;

export async function startApp(desktop, binary, cores) {
  // A patterned desktop, so captures and recordings carry more than one colour.
  await run('xsetroot', ['-mod', '16', '16', '-fg', '#3a6ea5', '-bg', '#f4f1ea'], desktop.env);
  const app = desktop.start([], { binary, cwd: cores, coreDumps: true });
  // A first start shows the coordinator once set-up (shortcuts included) is done.
  const first = await until(async () => (await appWindows(desktop.env))[0] ?? null, 'the first window', 90);
  await sleep(1000);
  await clickTitleBarClose(desktop.env, first);
  await until(() => nothingOpen(desktop.env), 'the first window closes');
  // The pre-warmed overlay and the capture worker come two seconds after start-up.
  await until(async () => (await namedWindows(desktop.env)).some((w) => w.name === 'Velmora' && w.width === 1 && w.height === 1),
    'the pre-warmed overlay');
  await until(
    () => processTree(app.pid).some((p) => p.cmdline[0]?.endsWith('velmora-native') && p.cmdline[1] === 'capture-worker'),
    'the capture worker',
  );
  return app;
}

// Runs the soak; answers { rows, growth } or throws with what went wrong.
// `phases` is the number of cycles of each kind, `log` receives the table.
export async function runSoak({
  binary = velmoraBinary,
  screenshots = FULL.screenshots,
  recordings = FULL.recordings,
  reedits = FULL.reedits,
  sampleEvery = 10,
  recordingSeconds = 3,
  growthLimitMiB = 10,
  compositor = false,
  log = (line) => console.log(line),
  readsFile,
} = {}) {
  let result;
  await withDesktop(
    async (desktop) => {
      const cores = join(desktop.root, 'cores');
      mkdirSync(cores, { recursive: true });
      const ctx = {
        env: desktop.env,
        cores,
        recordings: join(desktop.env.XDG_DATA_HOME, 'com.velmora.desktop', 'recordings'),
        finishedRecordings: [],
        recordingSeconds,
        done: 0,
      };
      ctx.app = await startApp(desktop, binary, cores);
      const rows = [];
      // One quick read after every cycle, for the growth: see memoryGrowth.
      const reads = [];
      const sample = async (kind) => {
        checkAlive(ctx);
        const s = await settledSample(ctx.app.pid);
        const row = {
          cycle: ctx.done,
          kind,
          pssMiB: s.pssMiB,
          own: s.own,
          processes: s.processes,
          fds: s.fds,
          threads: s.threads,
          sessions: sessionFolders(ctx.env).length,
          leftovers: leftoverFiles(ctx.env).length,
          owners: clipboardOwners(s.tree, processes(), ctx.env.DISPLAY).length,
        };
        rows.push(row);
        log(formatRow(row));
      };
      log(HEADER);
      await sample('start');
      const phases = [
        ['screenshot', screenshots, screenshotCycle],
        ['recording', recordings, recordingCycle],
        ['re-edit', reedits, reeditCycle],
      ];
      for (const [kind, count, cycle] of phases) {
        for (let i = 0; i < count; i += 1) {
          try {
            await cycle(ctx, i);
            await checkLeftovers(ctx);
          } catch (error) {
            checkAlive(ctx);
            if (error instanceof CycleFailure) {
              const s = sampleApp(ctx.app.pid);
              const shot = await screenshotOfFailure(ctx.env);
              throw new Error(`${kind} ${i + 1} of ${count} failed: ${error.message}\n` +
                `the screen then: ${shot}\n` +
                `open windows: ${JSON.stringify((await appWindows(ctx.env)).map((w) => w.name))}\n` +
                `descriptors: ${JSON.stringify(fdTargets(ctx.app.pid).slice(0, 8))} (${s.fds})\n` +
                `--- velmora's last output ---\n${ctx.app.stderrText.split('\n').slice(-40).join('\n')}`);
            }
            throw error;
          }
          ctx.done += 1;
          checkAlive(ctx);
          // The read after a cycle decides the growth, once the cycle's processes have settled.
          if (Number.isFinite(growthLimitMiB)) await sleep(500);
          const read = sampleApp(ctx.app.pid);
          reads.push({ phase: kind, memory: ownByKind(read.parts, SETTLED_SECONDS), pssMiB: read.pssMiB });
          if (readsFile)
            appendFileSync(readsFile, `${JSON.stringify({ cycle: ctx.done, phase: kind, pssMiB: read.pssMiB, parts: read.parts })}\n`);
          if (kind === 'recording' && (i + 1) % 10 === 0) {
            // Left alone, as after a batch of recordings; the app must still be there after it.
            await sleep(IDLE_AFTER_BATCH_MS);
            checkAlive(ctx);
          }
          if (ctx.done % sampleEvery === 0 || i + 1 === count) await sample(kind);
        }
      }
      await sleep(IDLE_AFTER_BATCH_MS);
      checkAlive(ctx);
      const growth = memoryGrowth(reads);
      log(`own memory's growth over the second half (MiB): ${growthNote(growth)}`);
      // Shown beside it, never judged: the PSS of file pages shared with the rest of the machine.
      const tree = memoryGrowth(reads.map((r) => ({ phase: r.phase, memory: { tree: r.pssMiB } })));
      log(`tree PSS's growth over the second half (MiB, not judged): ${growthNote(tree)}`);
      log(`recordings on disk: ${storageNote(ctx.finishedRecordings)}`);
      log(`starts withdrawn for their readiness limit and asked again: ${ctx.withdrawnStarts ?? 0}`);
      const grown = Object.entries(growth).flatMap(([phase, kinds]) =>
        Object.entries(kinds).filter(([, v]) => v > growthLimitMiB).map(([kind, v]) => `${phase}: ${kind} ${v.toFixed(1)}`));
      if (grown.length)
        throw new Error(`memory grew by more than ${growthLimitMiB} MiB over the second half: ${grown.join(', ')}`);
      result = { rows, growth };
    },
    { screen: `${SCREEN.width}x${SCREEN.height}`, pulse: true, compositor },
  );
  return result;
}

// For each phase and each kind of process: how far the floor of its own
// memory rose over the second half of the phase, from one read after every
// cycle ({ phase, memory: { kind: MiB } }, a kind absent while none of its
// processes runs). Garbage the web process has not collected yet only ever
// adds to a read, so the lowest read of a stretch is what stays: the floor of
// the last quarter of the cycles less that of the quarter before the half.
// Each kind is measured on its own, and only where it ran at half the reads
// of both quarters or more: WebKit's processes come and go with the windows
// (a web process with its pages, the network process 5 s after the last
// window closes), so a read may fall before or after a change, and a sum over
// the tree would then compare unlike states. A phase of fewer than eight
// reads tells nothing.
export function memoryGrowth(reads) {
  const growth = {};
  for (const phase of new Set(reads.map((r) => r.phase))) {
    const own = reads.filter((r) => r.phase === phase);
    if (own.length < 8) continue;
    const quarter = Math.floor(own.length / 4);
    const half = Math.floor(own.length / 2);
    const floor = (stretch, kind) => {
      const values = stretch.map((r) => r.memory[kind]).filter((v) => v !== undefined);
      return values.length * 2 >= stretch.length ? Math.min(...values) : undefined;
    };
    growth[phase] = {};
    for (const kind of new Set(own.flatMap((r) => Object.keys(r.memory)))) {
      const before = floor(own.slice(half - quarter, half), kind);
      const after = floor(own.slice(own.length - quarter), kind);
      if (before !== undefined && after !== undefined) growth[phase][kind] = after - before;
    }
  }
  return growth;
}

const kindOrder = (kind) => (PROCESS_KINDS.includes(kind) ? PROCESS_KINDS.indexOf(kind) : PROCESS_KINDS.length);
const growthNote = (growth) =>
  Object.entries(growth)
    .map(([phase, kinds]) => {
      const sorted = Object.entries(kinds).sort(([a], [b]) => kindOrder(a) - kindOrder(b));
      return `${phase} ${sorted.map(([k, v]) => `${k} ${v.toFixed(1)}`).join(' ') || '-'}`;
    })
    .join('; ');

// The space the finished recordings take against their share videos, counted
// per inode as du counts it.
function storageNote(folders) {
  if (!folders.length) return 'none';
  let used = 0;
  let shares = 0;
  for (const folder of folders) {
    used += diskUsage(folder);
    shares += diskUsage(join(folder, 'recording.mp4'));
  }
  return `${(used / 2 ** 20).toFixed(1)} MiB for ${(shares / 2 ** 20).toFixed(1)} MiB of recording.mp4 (${(used / shares).toFixed(2)}x)`;
}

// A History re-edit: Control+Shift+H opens the quick history, the folder
// button in its header the History window, its Screenshots filter and the
// first card's "Re-edit" the
// annotation editor, where a rectangle is drawn and the edit finished
// (Control+Enter), which files the edited image in History and closes the
// editor; then the History window is closed with the × of its title bar. The
// places are those of the windows' fixed layouts, from their top-left corner
// (the editor's toolbar from its bottom-left one).
async function reeditCycle(ctx) {
  const { env } = ctx;
  const before = historyAssets(env).length;
  await xdotool(env, 'mousemove', '--sync', String(SCREEN.width - 40), String(SCREEN.height - 40));
  await key(env, 'ctrl+shift+h');
  const quick = await until(
    async () => (await appWindows(env)).find((w) => w.name === HISTORY && w.width < 800) ?? null,
    'the quick history',
  );
  await sleep(1500);
  await clickAt(env, quick.x + quick.width - 27, quick.y + 26);
  const library = await until(
    async () => (await appWindows(env)).find((w) => w.name === HISTORY && w.width >= 800) ?? null,
    'the History window',
  );
  await sleep(2000);
  // The Screenshots filter: recordings come first otherwise, and have no "Re-edit".
  await clickAt(env, library.x + 341, library.y + 31);
  await sleep(1500);
  await clickAt(env, library.x + 117, library.y + 378);
  const editor = await until(async () => (await appWindows(env)).find((w) => w.name === EDITOR) ?? null, 'the re-edit editor');
  await sleep(2500);
  await clickAt(env, editor.x + 66, editor.y + editor.height - 61);
  await sleep(300);
  await drag(env, { x: editor.x + editor.width / 2 - 150, y: editor.y + 150, width: 300, height: 200 });
  await sleep(300);
  await key(env, 'ctrl+Return');
  await until(() => historyAssets(env).length > before, 'the edited image in History', 30);
  // Finishing an edit opened from History closes its editor; one still open is closed by hand.
  const editorOpen = async () => (await appWindows(env)).some((w) => w.id === editor.id);
  for (let i = 0; i < 30 && (await editorOpen()); i += 1) await sleep(100);
  if (await editorOpen()) await clickTitleBarClose(env, editor);
  await until(async () => !(await editorOpen()), 'the editor closes');
  await clickTitleBarClose(env, library);
  await until(() => nothingOpen(env), 'the History window closes');
}

const HISTORY = 'Velmora History';

const historyAssets = (env) => {
  const folder = join(env.XDG_DATA_HOME, 'com.velmora.desktop', 'history', 'assets');
  return exists(folder) ? readdirSync(folder) : [];
};

async function clickAt(env, x, y) {
  await xdotool(env, 'mousemove', '--sync', String(Math.round(x)), String(Math.round(y)));
  await sleep(100);
  await xdotool(env, 'click', '1');
}
