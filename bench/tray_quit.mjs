// Quit from the tray to the end of the process, on an idle application started
// a second before: a StatusNotifier watcher on a private bus
// (tests/e2e/fixtures/status_notifier_watcher.py) sees the item register and
// chooses Quit in its exported menu, as a status bar does. Each round has a
// desktop of its own. Prints every round, the median and the load.
// Usage: VELMORA_BINARY=build/release/bin/velmora scripts/test-env node bench/tray_quit.mjs [rounds]

import { spawn } from 'node:child_process';
import { loadavg } from 'node:os';
import { createInterface } from 'node:readline';
import { join } from 'node:path';

import { sleep, withDesktop } from '../tests/e2e/harness.mjs';

const here = new URL('.', import.meta.url).pathname;
const watcherScript = join(here, '../tests/e2e/fixtures/status_notifier_watcher.py');
const rounds = Number(process.argv[2] ?? 5);

function startBus(env) {
  return new Promise((done, fail) => {
    const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
    bus.once('error', fail);
    createInterface({ input: bus.stdout }).once('line', (address) => done({ bus, address: address.trim() }));
  });
}

function startWatcher(env) {
  const child = spawn('/usr/bin/python3', [watcherScript], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const next = async (what) => {
    const { value, done } = await lines.next();
    if (done) throw new Error(`the watcher ended before ${what}`);
    return JSON.parse(value);
  };
  return { child, next, click: (label) => child.stdin.write(`${label}\n`) };
}

const ended = (child) =>
  new Promise((done) => (child.exitCode !== null || child.signalCode !== null ? done() : child.once('exit', () => done())));

async function round() {
  let took;
  await withDesktop(async (desktop) => {
    const { bus, address } = await startBus(desktop.env);
    const watcher = startWatcher({ ...desktop.env, DBUS_SESSION_BUS_ADDRESS: address });
    try {
      await watcher.next('owning its name');
      desktop.env.DBUS_SESSION_BUS_ADDRESS = address;
      const started = Date.now();
      const app = desktop.start();
      await watcher.next('the item registered');
      await sleep(Math.max(0, 1000 - (Date.now() - started)));
      const exited = ended(app);
      const clicked = performance.now();
      watcher.click('Quit Velmora');
      await exited;
      took = performance.now() - clicked;
      if (app.exitCode !== 0) throw new Error(`velmora ended with ${app.exitCode ?? app.signalCode}\n${app.stderrText.slice(-2000)}`);
    } finally {
      watcher.child.kill('SIGTERM');
      bus.kill('SIGTERM');
      await Promise.all([ended(watcher.child), ended(bus)]);
    }
  });
  return took;
}

const times = [];
for (let i = 0; i < rounds; i += 1) {
  const took = await round();
  times.push(took);
  console.log(`round ${i + 1}: ${took.toFixed(0)} ms`);
}
const sorted = [...times].sort((a, b) => a - b);
console.log(`tray Quit to exit, idle, started 1 s before: median ${sorted[Math.floor(sorted.length / 2)].toFixed(0)} ms of ${rounds}; load ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
