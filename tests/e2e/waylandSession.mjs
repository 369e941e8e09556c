// Runs velmora as a program of a Wayland desktop runs: inside a headless
// session of tests/wayland (sway's `session`, GNOME's `gnome-session`), as
// that session's user, with its Wayland socket, its Xwayland and its D-Bus
// session, and without any variable that would push GTK onto X11. The driver
// reaches it over the loopback inspector like every other test's.

import { spawn } from 'node:child_process';
import { chmodSync, chownSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { describeCrash } from './crashReport.mjs';
import { run } from './desktopTools.mjs';
import { startDriven, velmoraBinary } from './harness.mjs';

const here = new URL('.', import.meta.url).pathname;
// The test beds' start scripts, by desktop.
const sessionScripts = {
  sway: resolve(here, '../wayland/session'),
  gnome: resolve(here, '../wayland/gnome-session'),
};

function readVariables(file) {
  const variables = {};
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const cut = line.indexOf('=');
    if (cut > 0) variables[line.slice(0, cut)] = line.slice(cut + 1);
  }
  return variables;
}

// The user's numeric ids, for chown and setpriv.
function idsOf(user) {
  const line = readFileSync('/etc/passwd', 'utf8')
    .split('\n')
    .find((entry) => entry.startsWith(`${user}:`));
  if (!line) throw new Error(`no user ${user}`);
  const [, , uid, gid] = line.split(':');
  return { uid: Number(uid), gid: Number(gid) };
}

/**
 * Runs `body(session, app)` against a velmora of a fresh headless session of
 * `desktop` ('sway' or 'gnome'). `app.env` holds the session's variables
 * (WAYLAND_DISPLAY, DISPLAY, SWAYSOCK or XAUTHORITY) for tools run as root;
 * `app.asUser(args)` turns a command into one run as the session's user; `app.launch(args)` runs velmora once more as that user;
 * `app.log()` is the tail of velmora's standard error, `app.linesMatching(pattern)`
 * counts the lines of its log that match; `app.exited()` resolves with velmora's
 * exit code once it has ended (call `app.ending()` before an exit the test asks
 * for), `app.terminate()` sends it SIGTERM; `app.sessionDir` the
 * session's folder (the DIR of its tests/wayland session script).
 * Calls `skip(reason)` and returns when this machine cannot run the session.
 * `outputs` is the sway session's number of outputs and `scales` their scales
 * in order, 1 for each not given (tests/wayland/session).
 * `before({ appEnv, asUser })`, when given, runs once the session is up and
 * before velmora starts (a service of the session to stand in for the
 * desktop's own); what it returns is called once velmora has stopped.
 */
export async function withWaylandVelmora(body, skip, desktop = 'sway', { outputs = 1, scales = [], before = null } = {}) {
  const sessionScript = sessionScripts[desktop];
  const root = mkdtempSync(join(tmpdir(), 'velmora-wayland-e2e-'));
  chmodSync(root, 0o755);
  const sessionDir = join(root, 'session');
  const stalls = [];
  // GTK and GLib criticals name a call made on the wrong kind of object, such
  // as an X11-only widget in a Wayland session: a fault, even where the test's
  // road still works.
  let criticals = 0;
  const crashes = [];
  let app = null;
  let after = null;
  try {
    const started = await run(sessionScript, ['start', sessionDir], {
      ...process.env,
      VELMORA_TESTBED_OUTPUTS: String(outputs),
      VELMORA_TESTBED_SCALES: scales.join(','),
    });
    if (started.code === 3) {
      skip(started.err.trim());
      return;
    }
    if (started.code !== 0) throw new Error(`the Wayland session did not start:\n${started.err}`);
    const session = readVariables(join(sessionDir, 'session.env'));
    const user = session.SESSION_USER;
    const asRoot = process.getuid() === 0 && user !== 'root';
    const ids = asRoot ? idsOf(user) : null;
    const own = (path) => {
      mkdirSync(path, { recursive: true });
      if (ids) chownSync(path, ids.uid, ids.gid);
    };
    const home = join(root, 'home');
    const runtime = join(root, 'runtime');
    own(home);
    own(runtime);
    chmodSync(runtime, 0o700);
    const env = {
      PATH: process.env.PATH,
      HOME: home,
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_DATA_HOME: join(home, '.local/share'),
      XDG_CACHE_HOME: join(home, '.cache'),
      XDG_RUNTIME_DIR: runtime,
      WAYLAND_DISPLAY: session.WAYLAND_DISPLAY,
      DISPLAY: session.DISPLAY,
      DBUS_SESSION_BUS_ADDRESS: session.DBUS_SESSION_BUS_ADDRESS,
      ...(session.XAUTHORITY ? { XAUTHORITY: session.XAUTHORITY } : {}),
      XDG_SESSION_TYPE: 'wayland',
      XDG_CURRENT_DESKTOP: session.XDG_CURRENT_DESKTOP,
      WEBKIT_DISABLE_DMABUF_RENDERER: '1',
      NO_AT_BRIDGE: '1',
      ASAN_OPTIONS: 'detect_leaks=0',
      VELMORA_TEST_HOOKS: '1',
      UBSAN_OPTIONS: 'print_stacktrace=1',
      LANG: 'C.UTF-8',
    };
    const asUser = (args) =>
      ids ? ['/usr/bin/setpriv', [`--reuid=${ids.uid}`, `--regid=${ids.gid}`, '--clear-groups', ...args]] : [args[0], args.slice(1)];
    if (before) after = await before({ appEnv: env, asUser });
    const folder = join(root, 'velmora');
    own(folder);
    const [program, argv] = asUser([velmoraBinary, '--automation']);
    app = await startDriven(program, argv, env, stalls, folder, crashes);
    const launch = (args) =>
      new Promise((done, fail) => {
        const [command, commandArgs] = asUser([velmoraBinary, ...args]);
        const child = spawn(command, commandArgs, { env, stdio: 'ignore' });
        child.once('error', fail);
        child.once('exit', done);
      });
    const toolEnv = { ...process.env, WAYLAND_DISPLAY: session.WAYLAND_DISPLAY, DISPLAY: session.DISPLAY };
    for (const name of ['SWAYSOCK', 'XAUTHORITY']) if (session[name]) toolEnv[name] = session[name];
    try {
      const { velmora } = app;
      const exited = () =>
        new Promise((done) => (velmora.exitCode !== null || velmora.signalCode !== null ? done(velmora.exitCode) : velmora.once('exit', done)));
      await body(app.session, {
        env: toolEnv, appEnv: env, asUser, launch, log: app.log, linesMatching: app.linesMatching, sessionDir, exited, ending: app.ending,
        terminate: () => velmora.kill('SIGTERM'),
      });
    } finally {
      app.ending();
      criticals = app.linesMatching(/-CRITICAL \*\*/);
      await fetch(`${app.base}/session/${app.session.id}`, { method: 'DELETE' }).catch(() => {});
    }
  } finally {
    if (app) {
      await app.stop();
      for (const port of app.ports) port.release();
    }
    await after?.();
    await run(sessionScript, ['stop', sessionDir], process.env);
    const reports = [];
    for (const crash of crashes) reports.push(await describeCrash(crash));
    rmSync(root, { recursive: true, force: true });
    if (reports.length > 0) throw new Error(reports.join('\n\n'));
    if (stalls.length > 0) throw new Error(`the main loop waited:\n${stalls.join('\n')}`);
    if (criticals > 0) throw new Error(`velmora logged ${criticals} GTK or GLib critical line(s):\n${app?.log() ?? ''}`);
  }
}
