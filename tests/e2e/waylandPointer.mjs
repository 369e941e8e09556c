// A pointer for the headless sway session. Its seat has none until a client of
// wayvnc connects: wayvnc then makes a virtual pointer on the seat, and the RFB
// pointer events sent here move it and press its buttons as a person's mouse
// would. wayvnc runs as the session's user on a socket in the session's folder.

import { once } from 'node:events';
import { existsSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';

import { background, waitFor } from './desktopTools.mjs';
import { sleep } from './harness.mjs';

// Reads exactly `count` bytes from the socket's stream.
function reader(socket) {
  let buffered = Buffer.alloc(0);
  let waiting = null;
  socket.on('data', (chunk) => {
    buffered = Buffer.concat([buffered, chunk]);
    if (waiting && buffered.length >= waiting.count) {
      const { count, done } = waiting;
      waiting = null;
      const taken = buffered.subarray(0, count);
      buffered = buffered.subarray(count);
      done(taken);
    }
  });
  return (count) =>
    new Promise((done, fail) => {
      if (buffered.length >= count) {
        const taken = buffered.subarray(0, count);
        buffered = buffered.subarray(count);
        done(taken);
        return;
      }
      waiting = { count, done };
      socket.once('error', fail);
    });
}

// The RFB 3.8 handshake without authentication, as wayvnc offers by default.
async function handshake(socket) {
  const read = reader(socket);
  const version = (await read(12)).toString();
  if (!version.startsWith('RFB ')) throw new Error(`not an RFB server: ${JSON.stringify(version)}`);
  socket.write('RFB 003.008\n');
  const [count] = await read(1);
  if (count === 0) throw new Error('the RFB server refused the connection');
  const types = [...(await read(count))];
  if (!types.includes(1)) throw new Error(`no RFB security type without authentication: ${types}`);
  socket.write(Buffer.from([1]));
  if ((await read(4)).readUInt32BE(0) !== 0) throw new Error('the RFB security handshake failed');
  socket.write(Buffer.from([1])); // shared
  const init = await read(24);
  const name = await read(init.readUInt32BE(20));
  // Whatever the server sends from now on (it sends no picture unasked) is not read.
  socket.on('data', () => {});
  return { width: init.readUInt16BE(0), height: init.readUInt16BE(2), name: name.toString() };
}

/**
 * Starts wayvnc in the session and connects to it. Answers `{ move, press,
 * release, drag, click, close }` (see withGestures); coordinates are the output's pixels.
 * `asUser` turns a command into one run as the session's user; `env` holds
 * its WAYLAND_DISPLAY and XDG_RUNTIME_DIR; `folder` is one of that user's;
 * `output` names the output the pointer moves on (wayvnc's first without it).
 */
export async function sessionPointer(asUser, env, folder, output = null) {
  const socketPath = join(folder, output ? `wayvnc-${output}.socket` : 'wayvnc.socket');
  const [program, args] = asUser(['/usr/bin/wayvnc', ...(output ? [`--output=${output}`] : []), '--unix-socket', socketPath]);
  const server = background(program, args, env);
  await waitFor(() => existsSync(socketPath), 'the wayvnc socket');
  const socket = connect(socketPath);
  await once(socket, 'connect');
  const screen = await handshake(socket);
  let buttons = 0;
  let at = [0, 0];
  const send = () => {
    const message = Buffer.alloc(6);
    message[0] = 5;
    message[1] = buttons;
    message.writeUInt16BE(Math.round(at[0]), 2);
    message.writeUInt16BE(Math.round(at[1]), 4);
    socket.write(message);
  };
  const pointer = {
    screen,
    async move(x, y) {
      // wayvnc moves the seat's one cursor only to a position it did not
      // have: where another output's pointer moved the cursor since, the
      // same position again would leave it there, so a pixel beside it goes first.
      if (at[0] === x && at[1] === y) {
        at = [x > 0 ? x - 1 : x + 1, y];
        send();
      }
      at = [x, y];
      send();
      await sleep(20);
    },
    async press() {
      buttons |= 1;
      send();
      await sleep(40);
    },
    async release() {
      buttons &= ~1;
      send();
      await sleep(40);
    },
    async close() {
      socket.destroy();
      await server.stop();
    },
  };
  return withGestures(pointer);
}

/**
 * Adds a person's gestures to a pointer of `{ move, press, release }`:
 * `drag(from, to)` presses at `from`, moves there in steps and releases at
 * `to`; `click(x, y)`.
 */
export function withGestures(pointer) {
  pointer.drag = async (from, to, steps = 12) => {
    await pointer.move(...from);
    await pointer.press();
    for (let i = 1; i <= steps; i += 1) {
      await pointer.move(from[0] + ((to[0] - from[0]) * i) / steps, from[1] + ((to[1] - from[1]) * i) / steps);
    }
    await pointer.move(...to);
    await pointer.release();
  };
  pointer.click = async (x, y) => {
    await pointer.move(x, y);
    await pointer.press();
    await pointer.release();
  };
  return pointer;
}
