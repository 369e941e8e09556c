// The seat of the headless GNOME session: its pointer and keyboard through
// mutter's remote desktop service (tests/wayland/gnome-input), which makes
// them the shell's own input devices, as a remote-desktop server's are. One
// helper process holds the remote desktop session; each command waits for
// its answer.

import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { resolve } from 'node:path';

import { sleep } from './harness.mjs';
import { withGestures } from './waylandPointer.mjs';

const here = new URL('.', import.meta.url).pathname;
const inputScript = resolve(here, '../wayland/gnome-input');

// X keysyms of the keys the tests press.
export const KEYS = { Escape: 0xff1b, Return: 0xff0d, Shift_L: 0xffe1, Control_L: 0xffe3, c: 0x63 };

/**
 * Starts the input helper as the session's user. Answers `{ screen, move,
 * press, release, drag, click, key, chord, close }`; coordinates are the
 * monitor's pixels, keys are names of KEYS.
 */
export async function gnomeSeat(asUser, env) {
  const [program, args] = asUser([inputScript]);
  const child = spawn(program, args, { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const answers = [];
  let waiting = null;
  let ended = null;
  lines.on('line', (line) => {
    if (waiting) {
      const { done } = waiting;
      waiting = null;
      done(line);
    } else answers.push(line);
  });
  child.once('exit', (code) => {
    ended = new Error(`gnome-input exited with ${code}`);
    waiting?.fail(ended);
    waiting = null;
  });
  const next = () =>
    new Promise((done, fail) => {
      if (answers.length > 0) return done(answers.shift());
      if (ended) return fail(ended);
      waiting = { done, fail };
    });
  const [ready, width, height] = (await next()).split(' ');
  if (ready !== 'ready') throw new Error(`gnome-input did not start: ${ready}`);
  const send = async (command, pause) => {
    child.stdin.write(`${command}\n`);
    const answer = await next();
    if (answer !== 'ok') throw new Error(`gnome-input ${command}: ${answer}`);
    await sleep(pause);
  };
  const seat = {
    screen: { width: Number(width), height: Number(height) },
    move: (x, y) => send(`move ${Math.round(x)} ${Math.round(y)}`, 20),
    press: () => send('press', 40),
    release: () => send('release', 40),
    key: (name) => send(`key ${KEYS[name]}`, 40),
    // Keys held in order and let go in reverse, as fingers do.
    async chord(...names) {
      for (const name of names) await send(`keydown ${KEYS[name]}`, 20);
      for (const name of [...names].reverse()) await send(`keyup ${KEYS[name]}`, 20);
    },
    async close() {
      child.stdin.end();
      if (child.exitCode === null) await new Promise((done) => child.once('exit', done));
    },
  };
  return withGestures(seat);
}
