// What the test run tells of a velmora that died of a fault: the signal, and
// from its core file (where the kernel writes cores into the working folder)
// the stack of every thread, so a crash on a loaded CI machine can be read
// from the log alone.

import { spawn } from 'node:child_process';
import { ended } from './childOutput.mjs';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

// The signals of a fault; a test that ends velmora itself sends TERM or KILL.
const FAULT_SIGNALS = new Set(['SIGSEGV', 'SIGBUS', 'SIGABRT', 'SIGFPE', 'SIGILL', 'SIGTRAP', 'SIGSYS']);

export const isFault = (signal) => FAULT_SIGNALS.has(signal);

// Runs velmora with cores allowed, in `folder`, which becomes its working folder.
export function coreDumpingCommand(binary, args) {
  return ['/bin/sh', ['-c', 'ulimit -c unlimited 2>/dev/null; exec "$0" "$@"', binary, ...args]];
}

function backtrace(binary, core) {
  return new Promise((done) => {
    const gdb = spawn('gdb', ['-batch', '-nx', '-ex', 'bt 40', '-ex', 'thread apply all bt 8', binary, core], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let text = '';
    gdb.stdout.on('data', (chunk) => {
      text += chunk;
    });
    const timer = setTimeout(() => gdb.kill('SIGKILL'), 120_000);
    ended(gdb).then(() => {
      clearTimeout(timer);
      const stacks = text
        .split('\n')
        .filter((line) => !/^\[(New LWP|New Thread|Thread debugging)|^Using host libthread_db/.test(line))
        .join('\n')
        .trim();
      done(stacks || '(gdb read nothing from the core)');
    }, () => {
      clearTimeout(timer);
      done('(gdb is not installed: no stack)');
    });
  });
}

// One paragraph for the log: the signal, then the stacks if a core was left.
export async function describeCrash({ binary, folder, signal, pid }) {
  const cores = existsSync(folder) ? readdirSync(folder).filter((name) => /^core(\.\d+)?$/.test(name)) : [];
  const lines = [`velmora (pid ${pid}) died of ${signal}`];
  if (cores.length === 0) {
    lines.push('(no core file was written to its working folder)');
  } else {
    lines.push(await backtrace(binary, join(folder, cores[0])));
  }
  return lines.join('\n');
}
