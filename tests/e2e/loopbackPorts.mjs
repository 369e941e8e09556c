// Loopback ports for the tests' own servers (WebKitWebDriver and velmora's
// remote inspector), one owner each across every test running on the machine.
//
// A port found free by binding port 0 and closing the socket again is free only
// for that moment: the kernel hands the same ephemeral ports to the next bind(0)
// or connect() of any process, and with tests side by side two drivers were given
// one inspector port, so one test drove the other's application. The ports here
// come from below the kernel's ephemeral range, which it never hands out by
// itself, and each is claimed by a file created exclusively in a folder every
// test shares; a claim whose process is gone is taken over.

import { closeSync, mkdirSync, openSync, readFileSync, unlinkSync, writeSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const CLAIMS = join(tmpdir(), 'velmora-e2e-ports');

// [first, last) of the ports the tests hand out: the 10,000 below the ephemeral
// range, or those above it on a machine whose range starts low.
function portRange() {
  let [low, high] = [32768, 60999];
  try {
    [low, high] = readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/).map(Number);
  } catch {
    // not Linux, or no /proc: the kernel's usual range
  }
  return low >= 11024 ? [low - 10000, low] : [high + 1, 65536];
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === 'EPERM';
  }
}

// Creates the claim file of `port`; false when a living process holds it.
function claim(port) {
  const path = join(CLAIMS, String(port));
  for (let attempt = 0; attempt < 2; attempt += 1) {
    try {
      const fd = openSync(path, 'wx', 0o600);
      writeSync(fd, String(process.pid));
      closeSync(fd);
      return true;
    } catch (error) {
      if (error.code !== 'EEXIST') throw error;
    }
    let owner = NaN;
    try {
      owner = Number(readFileSync(path, 'utf8'));
    } catch {
      continue; // released meanwhile
    }
    // A claim still being written reads empty: leave it to its writer.
    if (!Number.isInteger(owner) || owner <= 0 || alive(owner)) return false;
    try {
      unlinkSync(path);
    } catch {
      // another test took it over first
    }
  }
  return false;
}

function bindable(port) {
  return new Promise((done) => {
    const server = createServer();
    server.once('error', () => done(false));
    server.listen(port, '127.0.0.1', () => server.close(() => done(true)));
  });
}

// Claims a loopback port no other test holds and no other program listens on;
// `release()` hands it back.
export async function claimLoopbackPort() {
  mkdirSync(CLAIMS, { recursive: true });
  const [first, last] = portRange();
  const count = last - first;
  const start = Math.floor(Math.random() * count);
  for (let step = 0; step < count; step += 1) {
    const port = first + ((start + step) % count);
    if (!claim(port)) continue;
    const release = () => {
      try {
        unlinkSync(join(CLAIMS, String(port)));
      } catch {
        // already released
      }
    };
    if (await bindable(port)) return { port, release };
    release();
  }
  throw new Error('no loopback port is free for the test');
}

// Whether a socket listens on 127.0.0.1:`port` (IPv4 sockets only).
export function listensOnLoopback(port) {
  const local = `0100007F:${port.toString(16).toUpperCase().padStart(4, '0')}`;
  let table = '';
  try {
    table = readFileSync('/proc/net/tcp', 'utf8');
  } catch {
    return false;
  }
  return table.split('\n').some((line) => {
    const fields = line.trim().split(/\s+/);
    return fields[1] === local && fields[3] === '0A';
  });
}
