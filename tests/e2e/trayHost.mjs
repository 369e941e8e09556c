// The StatusNotifier host of the tray tests (fixtures/status_notifier_watcher.py),
// read one JSON line at a time. It must own its name on the session bus before
// velmora starts: the app looks for a host once, at start.

import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { join } from 'node:path';

const script = join(new URL('.', import.meta.url).pathname, 'fixtures/status_notifier_watcher.py');

/**
 * Starts the host with `env` (its DBUS_SESSION_BUS_ADDRESS is the bus).
 * `asUser(args)` gives the [program, args] that run it, as the Wayland
 * session's `asUser` does. `next(what)` is its next line; `click(label)`
 * chooses the entry of that label as a status bar does and resolves with the
 * host's answer, `{ clicked: label }`, or with `error` beside it where the
 * item refused the click.
 */
export function startTrayHost(env, { args = [], asUser = (argv) => [argv[0], argv.slice(1)] } = {}) {
  const [program, argv] = asUser(['/usr/bin/python3', script, ...args]);
  const child = spawn(program, argv, { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const next = async (what) => {
    const { value, done } = await lines.next();
    if (done) throw new Error(`the tray host ended before ${what}`);
    return JSON.parse(value);
  };
  const click = async (label) => {
    child.stdin.write(`${label}\n`);
    let answer;
    do answer = await next(`the click on ${label}`);
    while (!('clicked' in answer));
    return answer;
  };
  const stop = () =>
    new Promise((done) => {
      if (child.exitCode !== null || child.signalCode !== null) return done();
      child.once('exit', () => done());
      child.kill('SIGTERM');
    });
  return { child, next, click, stop };
}
