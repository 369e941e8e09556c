// End-to-end harness: runs `velmora --automation` under a private Xvfb, openbox
// and D-Bus session, with its own HOME, and drives it through WebKitWebDriver.
// The W3C WebDriver protocol is plain JSON over HTTP, so the client below is a
// few fetch calls rather than a package.

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync, chmodSync, readFileSync } from 'node:fs';
import { setPriority, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { runProgram } from './childOutput.mjs';
import { coreDumpingCommand, describeCrash, isFault } from './crashReport.mjs';
import { claimLoopbackPort, listensOnLoopback } from './loopbackPorts.mjs';

const here = new URL('.', import.meta.url).pathname;
// The optimised build by default: the one `make run` starts.
export const velmoraBinary = process.env.VELMORA_BINARY ?? resolve(here, '../../build/release/bin/velmora');

// Starts Xvfb on a display it picks itself (-displayfd), so parallel tests never collide.
// Keys do not repeat (-r): on a loaded machine xdotool's release of a key can
// come later than the repeat delay, and one press would then count as several.
// The server runs ahead of the other processes where the user may raise a
// priority (root, as CI runs): every drawing and pointer query of velmora's
// main thread waits for it, and a server that shares its processors with the
// other tests' desktops, recorders and web processes answered after 1-4 s
// (the soak on two busy processors: a bar's paint blocked in XPutImage for
// 4.2 s, GTK's tooltip query in XIQueryPointer for 1.5 s), which the watchdog
// would count against velmora.
const X_SERVER_NICENESS = -10;
function startXvfb(screen = '1280x800') {
  return new Promise((done, fail) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-noreset', '-nolisten', 'tcp', '-r', '-screen', '0', `${screen}x24`], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    try {
      if (xvfb.pid !== undefined) setPriority(xvfb.pid, X_SERVER_NICENESS);
    } catch {
      // An ordinary user keeps the server at its own priority.
    }
    let text = '';
    xvfb.once('error', fail);
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) done({ process: xvfb, display: `:${text.trim()}` });
    });
    xvfb.once('exit', (code) => fail(new Error(`Xvfb exited with ${code}`)));
  });
}

// Starts openbox and waits until it has announced itself: it drops the map
// requests that reach it while it starts, so no window may come before.
const WINDOW_MANAGER =
  'openbox >/dev/null 2>&1 & ' +
  'for i in $(seq 600); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.05; done; ';

// Starts picom and waits until it owns the compositing selection, so velmora's
// overlays are transparent (`compositor: true`).
const COMPOSITOR =
  'picom --backend xrender >/dev/null 2>&1 & ' +
  `for i in $(seq 600); do /usr/bin/python3 '${here}fixtures/compositor_ready.py' && break; sleep 0.05; done; `;

// A private PulseAudio server with one null sink, so a recording of system
// audio has a monitor source to read. Its socket, cookie and state live in the
// test's folder; answers the server process and the variables that reach it.
async function startPulse(root) {
  const folder = join(root, 'pulse');
  mkdirSync(folder, { recursive: true });
  const env = {
    PULSE_RUNTIME_PATH: folder,
    PULSE_STATE_PATH: folder,
    PULSE_COOKIE: join(folder, 'cookie'),
    PULSE_SERVER: `unix:${join(folder, 'native')}`,
  };
  const server = spawn(
    'pulseaudio',
    [
      '-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '-F', '/dev/null',
      `--load=module-native-protocol-unix auth-anonymous=1 socket=${join(folder, 'native')}`,
      '--load=module-null-sink sink_name=velmora_null',
    ],
    { env: { PATH: process.env.PATH, HOME: join(root, 'home'), ...env }, stdio: 'ignore' },
  );
  for (let i = 0; i < 200; i += 1) {
    const answered = await new Promise((done) => {
      const probe = spawn('pactl', ['info'], { env: { PATH: process.env.PATH, ...env }, stdio: 'ignore' });
      probe.once('error', () => done(false));
      probe.once('exit', (code) => done(code === 0));
    });
    if (answered) return { process: server, env };
    if (server.exitCode !== null) break;
    await sleep(50);
  }
  server.kill('SIGTERM');
  throw new Error('the PulseAudio server never answered');
}

// Every velmora of a test runs with the main-loop watchdog: a dispatch of its
// GTK main loop that keeps the loop busy longer than STALL_MS writes one
// `main-thread-stall` line, with the part it spent waiting, and the test fails
// on one that waited longer than STALL_FAIL_MS. Work alone is only reported:
// how long drawing takes depends on the machine and the sanitizers. So are
// short waits: one round trip to an X server or web process starved by a
// loaded machine takes hundreds of milliseconds, while blocking work (a sync
// bus call, a database or a large file) on the main thread waits for seconds.
// Benchmarks, which only measure, turn the watchdog off with
// VELMORA_E2E_STALL_MS=0.
const STALL_MS = process.env.VELMORA_E2E_STALL_MS ?? '50';
const STALL_FAIL_MS = Number(process.env.VELMORA_E2E_STALL_FAIL_MS ?? '1000');
const STALL_LINE = /^velmora main-thread-stall .*$/gm;

// How long a capture start waits for its overlays' pages before it withdraws
// them: the app's own limit unless VELMORA_E2E_READINESS_MS sets a stricter one
// (a stress run that wants the withdrawal often).
export const READINESS_LIMIT_MS = Number(process.env.VELMORA_E2E_READINESS_MS ?? '5000');
const READINESS_ARGS = process.env.VELMORA_E2E_READINESS_MS ? [`--capture-readiness-ms=${READINESS_LIMIT_MS}`] : [];

function waitedTooLong(line) {
  const waited = /\bwaited=(\d+)/.exec(line);
  return waited === null || Number(waited[1]) > STALL_FAIL_MS;
}

// Passes a child's standard error through and keeps its failing stall lines.
function watchStalls(stream, stalls) {
  let pending = '';
  stream.on('data', (chunk) => {
    process.stderr.write(chunk);
    pending += chunk;
    const cut = pending.lastIndexOf('\n');
    if (cut < 0) return;
    for (const line of pending.slice(0, cut).match(STALL_LINE) ?? []) if (waitedTooLong(line)) stalls.push(line);
    pending = pending.slice(cut + 1);
  });
}

function failOnStalls(stalls) {
  if (stalls.length > 0) throw new Error(`the main loop waited:\n${stalls.join('\n')}`);
}

function privateEnvironment(root, display) {
  const home = join(root, 'home');
  const runtime = join(root, 'runtime');
  mkdirSync(home, { recursive: true });
  mkdirSync(runtime, { recursive: true });
  chmodSync(runtime, 0o700);
  const env = {
    PATH: process.env.PATH,
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_RUNTIME_DIR: runtime,
    DISPLAY: display,
    GDK_BACKEND: 'x11',
    WEBKIT_DISABLE_DMABUF_RENDERER: '1',
    NO_AT_BRIDGE: '1',
    ASAN_OPTIONS: 'detect_leaks=0',
    // Without it velmora ignores --automation, which the driver passes.
    VELMORA_TEST_HOOKS: '1',
    ...(STALL_MS === '0' ? {} : { VELMORA_MAIN_STALL_MS: STALL_MS }),
    ...(process.env.VELMORA_MAIN_STALL_STACKS ? { VELMORA_MAIN_STALL_STACKS: '1' } : {}),
    UBSAN_OPTIONS: 'print_stacktrace=1',
    LANG: 'C.UTF-8',
  };
  return env;
}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value ?? answer)}`);
  return answer.value;
}

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }
  call(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }
  async find(css) {
    const element = await this.call('POST', '/element', { using: 'css selector', value: css });
    return element[ELEMENT];
  }
  click(element) {
    return this.call('POST', `/element/${element}/click`, {});
  }
  text(element) {
    return this.call('GET', `/element/${element}/text`);
  }
  url() {
    return this.call('GET', '/url');
  }
  execute(script, args = []) {
    return this.call('POST', '/execute/sync', { script, args });
  }
  // Polls until `probe` returns a truthy value; a hang guard, not a timing check.
  async until(probe, what, attempts = 300) {
    for (let i = 0; i < attempts; i += 1) {
      const value = await probe();
      if (value) return value;
      await sleep(100);
    }
    throw new Error(`never happened: ${what}`);
  }
}

// Resolves with the address the services' shell wrote to `file`.
async function untilBusAddress(file, services) {
  for (let i = 0; i < 1200; i += 1) {
    try {
      const address = readFileSync(file, 'utf8').trim();
      if (address) return address;
    } catch {
      // not written yet
    }
    if (services.exitCode !== null || services.signalCode !== null) break;
    await sleep(50);
  }
  throw new Error('the private D-Bus session never came up');
}

function exitedPromise(child) {
  return new Promise((done) => (child.exitCode !== null || child.signalCode !== null ? done() : child.once('exit', done)));
}

// How long a child may take over its exit after SIGTERM: velmora's orderly
// exit waits for its pools' work (a grace of three seconds) and a running
// recording (ten), with room for a loaded machine.
const EXIT_LIMIT_MS = 30_000;

// Ends a child with SIGTERM, then what is left of its process group. velmora
// takes its orderly exit on SIGTERM: it ends its own helpers and web
// processes, and a group signal that ended WebKit's processes under it while
// it exits could abort WebKit (a process launch it then finds gone), so the
// group is signalled only once the child itself has gone. A child still there
// after EXIT_LIMIT_MS is killed with its group; the answer then says so (null
// when it ended by itself).
async function endChild(child, group) {
  const exited = exitedPromise(child);
  const signal = (pid, name) => {
    try {
      process.kill(pid, name);
    } catch {
      // already gone
    }
  };
  signal(child.pid, 'SIGTERM');
  let timer;
  const inTime = await Promise.race([
    exited.then(() => true),
    new Promise((done) => {
      timer = setTimeout(() => done(false), EXIT_LIMIT_MS);
    }),
  ]);
  clearTimeout(timer);
  if (!inTime) {
    signal(group ? -child.pid : child.pid, 'SIGKILL');
    await exited;
  }
  if (group) signal(-child.pid, 'SIGTERM');
  return inTime ? null : `${child.spawnargs.join(' ').slice(0, 160)} (pid ${child.pid}) had not ended ${EXIT_LIMIT_MS / 1000} s after its SIGTERM and was killed`;
}

// Starts velmora with its remote inspector on a port of its own, then a
// WebKitWebDriver aimed at that inspector, and opens the driver's session.
// The driver is not left to start velmora itself: it would pick the inspector
// port by binding port 0, which another test's driver may be given too.
// velmora runs in `folder`, where a fault leaves its core; a death by a fault
// signal is pushed to `crashes`.
export async function startDriven(binary, args, env, stalls, folder, crashes) {
  const inspector = await claimLoopbackPort();
  const driverPort = await claimLoopbackPort();
  const ports = [inspector, driverPort];
  mkdirSync(folder, { recursive: true });
  const [program, argv] = coreDumpingCommand(binary, args);
  const velmora = spawn(program, argv, {
    env: { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector.port}` },
    cwd: folder,
    stdio: ['ignore', 'ignore', 'pipe'],
    detached: true,
  });
  let stopping = false;
  velmora.once('exit', (code, signal) => {
    if (isFault(signal)) crashes.push({ binary, folder, signal, pid: velmora.pid });
    // A test may end velmora itself; the line tells a reader of a failure when.
    else if (!stopping) process.stderr.write(`velmora (pid ${velmora.pid}) exited: ${signal ?? `status ${code}`}\n`);
  });
  let stderrText = '';
  // Every whole line but the watchdog's, for a test that waits on one: the
  // tail above loses the early ones.
  const lines = [];
  let partial = '';
  velmora.stderr.on('data', (chunk) => {
    stderrText = (stderrText + chunk).slice(-16 * 1024);
    partial += chunk;
    const cut = partial.lastIndexOf('\n');
    if (cut < 0) return;
    for (const line of partial.slice(0, cut).split('\n')) if (!line.includes('main-thread-stall')) lines.push(line);
    partial = partial.slice(cut + 1);
  });
  const linesMatching = (pattern) => lines.filter((line) => pattern.test(line)).length;
  watchStalls(velmora.stderr, stalls);
  const children = [{ process: velmora, group: true }];
  const stop = async () => {
    stopping = true;
    for (const { process: child } of [...children].reverse()) await endChild(child, true);
  };
  try {
    for (let i = 0; !listensOnLoopback(inspector.port); i += 1) {
      if (velmora.exitCode !== null || velmora.signalCode !== null || i > 1200) {
        throw new Error(`velmora never offered its inspector on port ${inspector.port}:\n${stderrText}`);
      }
      await sleep(50);
    }
    const driver = spawn('WebKitWebDriver', [`--port=${driverPort.port}`, `--target=127.0.0.1:${inspector.port}`], {
      env,
      stdio: ['ignore', 'ignore', 'pipe'],
      detached: true,
    });
    watchStalls(driver.stderr, stalls);
    children.push({ process: driver, group: true });
    const base = `http://127.0.0.1:${driverPort.port}`;
    for (let i = 0; ; i += 1) {
      try {
        await request(base, 'GET', '/status');
        break;
      } catch (error) {
        if (i > 100 || driver.exitCode !== null) throw error;
        await sleep(100);
      }
    }
    const created = await request(base, 'POST', '/session', { capabilities: { alwaysMatch: {} } });
    // `ending()` before a session is deleted: velmora's exit then is expected.
    const ending = () => {
      stopping = true;
    };
    // The tail of velmora's standard error, its log lines among it.
    const log = () => stderrText;
    return { session: new Session(base, created.sessionId), base, children, ports, stop, ending, log, linesMatching, velmora };
  } catch (error) {
    await stop();
    for (const port of ports) port.release();
    throw error;
  }
}

// The test desktops run WebKit without its DMA-BUF renderer, as where GTK has
// no GL: it then composites nothing, and velmora builds its overlays, bar and
// border opaque (shell/linux/web_view_transparency). A test of the transparent
// windows a compositing manager shows passes this as `env`: WebKit's own
// renderer, which composites (with Mesa's software GL here).
export const WEBKIT_OWN_RENDERER = { WEBKIT_DISABLE_DMABUF_RENDERER: '0' };

// Runs `body(session, app)` against a fresh velmora; cleans everything up after.
// Options: `screen` ("1440x900"), `windowManager` (false: none), `env` (extra
// variables for velmora), `args` (extra arguments), `prepare(env)` (runs first),
// `compositor` (true: picom runs beside the window manager), `binary` (another velmora),
// `pulse` (true: a private PulseAudio server with a null sink). `app.restart()`
// starts velmora again, as after a crash, and resolves with its session;
// `app.linesMatching(pattern)` counts the lines of the running velmora's log that match.
export async function withVelmora(body, options = {}) {
  const root = mkdtempSync(join(tmpdir(), 'velmora-e2e-'));
  const children = [];
  const ports = [];
  const stalls = [];
  const crashes = [];
  const reports = [];
  try {
    const xvfb = await startXvfb(options.screen);
    children.push({ process: xvfb.process, group: false });
    const env = { ...privateEnvironment(root, xvfb.display), ...(options.env ?? {}) };
    if (options.pulse) {
      const pulse = await startPulse(root);
      children.push({ process: pulse.process, group: false });
      Object.assign(env, pulse.env);
    }
    // Runs before the driver starts velmora, with its display and HOME ready.
    if (options.prepare) await options.prepare(env);
    const windowManager = options.windowManager === false ? '' : WINDOW_MANAGER;
    const compositor = options.compositor ? COMPOSITOR : '';
    // The window manager, the driver and velmora share one private bus; the
    // session's shell hands its address over once the desktop is up.
    const busFile = join(root, 'bus-address');
    const services = spawn(
      'dbus-run-session',
      ['--', 'sh', '-c', `${windowManager}${compositor}printf '%s\\n' "$DBUS_SESSION_BUS_ADDRESS" >"$1.part" && mv "$1.part" "$1"; exec sleep infinity`, 'sh', busFile],
      { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true },
    );
    watchStalls(services.stderr, stalls);
    children.push({ process: services, group: true });
    const appEnv = { ...env, DBUS_SESSION_BUS_ADDRESS: await untilBusAddress(busFile, services) };
    const binary = options.binary ?? velmoraBinary;
    let app = null;
    let starts = 0;
    const open = async () => {
      starts += 1;
      const folder = join(root, `velmora-${starts}`);
      app = await startDriven(binary, ['--automation', ...READINESS_ARGS, ...(options.args ?? [])], appEnv, stalls, folder, crashes);
      children.push(...app.children);
      ports.push(...app.ports);
      return app.session;
    };
    let session = await open();
    // Ends the driver's session and velmora (which may be gone already) and
    // starts velmora anew in the same HOME: resolves with the new session.
    const restart = async () => {
      app.ending();
      await request(app.base, 'DELETE', `/session/${session.id}`).catch(() => {});
      await app.stop();
      session = await open();
      return session;
    };
    try {
      await body(session, {
        env,
        binary,
        restart,
        stalls,
        linesMatching: (pattern) => app.linesMatching(pattern),
        // The running velmora's process and log tail, for a test that ends it
        // itself (after `ending()`).
        process: () => app.velmora,
        log: () => app.log(),
        ending: () => app.ending(),
      });
    } catch (error) {
      // What a person would have seen when it failed.
      process.stderr.write(`${await describeDesktop(env).catch((why) => `the desktop could not be read: ${why}`)}\n`);
      throw error;
    } finally {
      app.ending();
      await request(app.base, 'DELETE', `/session/${session.id}`).catch(() => {});
    }
  } finally {
    // Each child runs in its own process group: the bus with openbox, velmora
    // with its helpers, the driver.
    for (const { process: child, group } of children.reverse()) {
      const hung = await endChild(child, group);
      if (hung) reports.push(hung);
    }
    for (const crash of crashes) reports.push(await describeCrash(crash));
    // Also when the test failed first: the crash is likely why.
    for (const report of reports) process.stderr.write(`${report}\n`);
    rmSync(root, { recursive: true, force: true });
    for (const port of ports) port.release();
  }
  if (reports.length > 0) throw new Error(reports.join('\n\n'));
  failOnStalls(stalls);
}

// Runs velmora once more with the same environment; resolves with its exit code.
export function launch(binary, env, args) {
  return new Promise((done, fail) => {
    const stalls = [];
    const child = spawn(binary, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
    watchStalls(child.stderr, stalls);
    child.once('error', fail);
    child.once('exit', (code) => {
      try {
        failOnStalls(stalls);
        done(code);
      } catch (error) {
        fail(error);
      }
    });
  });
}

// Runs `body(desktop)` with a private display, window manager, bus and HOME but
// no driver: for starts that show no window at all, and for runs driven by X
// input alone. `desktop.start(args)` runs velmora in the background;
// `desktop.windows()` lists the named top-levels. Options as withVelmora's
// `screen`, `env`, `pulse` and `compositor`.
export async function withDesktop(body, options = {}) {
  const root = mkdtempSync(join(tmpdir(), 'velmora-e2e-'));
  const children = [];
  const started = [];
  const crashes = [];
  const reports = [];
  try {
    const xvfb = await startXvfb(options.screen);
    children.push({ process: xvfb.process, group: false });
    const env = { ...privateEnvironment(root, xvfb.display), ...(options.env ?? {}) };
    if (options.pulse) {
      const pulse = await startPulse(root);
      children.push({ process: pulse.process, group: false });
      Object.assign(env, pulse.env);
    }
    const compositor = options.compositor ? COMPOSITOR : '';
    const bus = spawn('dbus-run-session', ['--', 'sh', '-c', `${WINDOW_MANAGER}${compositor}exec sleep infinity`], {
      env,
      stdio: ['ignore', 'ignore', 'inherit'],
      detached: true,
    });
    children.push({ process: bus, group: true });
    await untilWindowManager(env);
    const desktop = {
      env,
      root,
      home: env.HOME,
      // `binary` runs another velmora and `cwd` is its working folder (one of
      // its own by default), where a crash leaves its core; a death by a fault
      // signal fails the test with the core's stacks.
      start(args = [], { binary = velmoraBinary, cwd } = {}) {
        const folder = cwd ?? join(root, `velmora-${started.length + 1}`);
        mkdirSync(folder, { recursive: true });
        const [program, argv] = coreDumpingCommand(binary, args);
        const child = spawn(program, argv, { env, cwd: folder, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
        child.once('exit', (code, signal) => {
          if (isFault(signal)) crashes.push({ binary, folder, signal, pid: child.pid });
        });
        child.stderrText = '';
        // The latest output only: a long run writes much more than is read.
        child.stderr.on('data', (chunk) => {
          child.stderrText = (child.stderrText + chunk).slice(-256 * 1024);
        });
        children.push({ process: child, group: true });
        started.push(child);
        return child;
      },
      stop: (child) => endChild(child, true),
      windows: () => namedWindows(env),
    };
    await body(desktop);
  } finally {
    for (const { process: child, group } of children.reverse()) {
      const hung = await endChild(child, group);
      if (hung) reports.push(hung);
    }
    for (const crash of crashes) reports.push(await describeCrash(crash));
    for (const report of reports) process.stderr.write(`${report}\n`);
    rmSync(root, { recursive: true, force: true });
  }
  if (reports.length > 0) throw new Error(reports.join('\n\n'));
  failOnStalls(started.flatMap((child) => (child.stderrText.match(STALL_LINE) ?? []).filter(waitedTooLong)));
}

// The X tools decode window titles in their locale: always a UTF-8 one, whatever
// language the test gives velmora.
const toolEnv = (env) => ({ ...env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', LANGUAGE: '' });

// What an X tool prints on its standard output, once it has exited.
async function toolOutput(program, args, env) {
  return (await runProgram(program, args, { env })).out;
}

// Every named window of the display: { id, name, width, height, x, y, mapped }.
export async function namedWindows(env) {
  const text = await toolOutput('xwininfo', ['-root', '-tree'], toolEnv(env));
  const windows = [];
  for (const line of text.split('\n')) {
    const match = line.match(/^\s*(0x[0-9a-f]+) "([^"]*)": \(.*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/);
    if (match) {
      windows.push({ id: match[1], name: match[2], width: +match[3], height: +match[4], x: +match[5], y: +match[6] });
    }
  }
  return windows;
}

const xprop = (env, args) => toolOutput('xprop', args, toolEnv(env));

// The window manager's clients, bottom to top, with their titles, places and
// map states, and which one is active: printed when a test fails.
export async function describeDesktop(env) {
  const ids = (await xprop(env, ['-root', '_NET_CLIENT_LIST_STACKING'])).match(/0x[0-9a-f]+/gi) ?? [];
  const active = (await xprop(env, ['-root', '_NET_ACTIVE_WINDOW'])).match(/0x[0-9a-f]+/i)?.[0];
  const named = new Map((await namedWindows(env)).map((window) => [Number(window.id), window.name]));
  const lines = ['the desktop at the failure, bottom to top:'];
  for (const id of ids) {
    const info = await windowInfo(env, id);
    const mark = active !== undefined && Number(active) === Number(id) ? ' (active)' : '';
    lines.push(`  ${id} "${named.get(Number(id)) ?? ''}" ${info.width}x${info.height}+${info.x}+${info.y} ${info.mapState}${mark}`);
  }
  return lines.join('\n');
}

async function untilWindowManager(env) {
  for (let i = 0; i < 600; i += 1) {
    const text = await xprop(env, ['-root', '_NET_SUPPORTING_WM_CHECK']).catch(() => '');
    if (text.includes('window id')) return;
    await sleep(50);
  }
  throw new Error('the window manager never started');
}

// The ids of the windows whose title is exactly `name` (UTF-8 titles included).
// The pre-warmed capture overlay, a hidden 1 x 1 window also titled "Velmora",
// is never one of them.
export async function windowsNamed(env, name) {
  return (await namedWindows(env))
    .filter((window) => window.name === name && (window.width > 1 || window.height > 1))
    .map((window) => window.id);
}

// `xwininfo -id` of one window: its map state and absolute geometry.
export async function windowInfo(env, id) {
  const text = await toolOutput('xwininfo', ['-id', id], env);
  const field = (name) => Number((text.match(new RegExp(`${name}:\\s+(-?\\d+)`)) ?? [])[1]);
  return {
    mapState: (text.match(/Map State: (\w+)/) ?? [])[1],
    x: field('Absolute upper-left X'),
    y: field('Absolute upper-left Y'),
    width: field('Width'),
    height: field('Height'),
  };
}

export { sleep };
