// Running a program to its end and keeping everything it printed.
import { spawn } from 'node:child_process';

// Resolves with { code, signal } once `child` has exited and its output pipes
// are drained. A child's 'exit' can come before the last of its output has
// been read, which a loaded machine shows (a window's `xwininfo` read as
// empty); a pipe that a background grandchild keeps open is given up on a
// moment after the exit.
export function ended(child, graceMs = 2000) {
  return new Promise((done, fail) => {
    let grace = null;
    child.once('error', fail);
    child.once('exit', (code, signal) => {
      grace = setTimeout(() => done({ code, signal }), graceMs);
    });
    child.once('close', (code, signal) => {
      clearTimeout(grace);
      done({ code, signal });
    });
  });
}

// Runs `program` to its end with `input` (if any) on its standard input:
// { code, signal, out, err }, `out` a Buffer when `binary`. Standard error is
// kept, or passed through with `stderr: 'inherit'`.
export async function runProgram(program, args, { env = process.env, input, binary = false, stderr = 'pipe' } = {}) {
  const child = spawn(program, args, { env, stdio: [input === undefined ? 'ignore' : 'pipe', 'pipe', stderr] });
  const out = [];
  let err = '';
  child.stdout.on('data', (chunk) => out.push(chunk));
  child.stderr?.on('data', (chunk) => {
    err += chunk;
  });
  const end = ended(child);
  if (input !== undefined) {
    // A program that ends without reading all of it answers through its exit code.
    child.stdin.on('error', () => {});
    child.stdin.end(input);
  }
  const { code, signal } = await end;
  const bytes = Buffer.concat(out);
  return { code, signal, out: binary ? bytes : bytes.toString('utf8'), err };
}
