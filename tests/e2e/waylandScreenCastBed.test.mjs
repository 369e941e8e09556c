// The Wayland test bed streams: a ScreenCast session of the headless sway
// session delivers frames of a changing client through PipeWire, and the
// restore token it gives back starts a second session without asking. Everything the
// Wayland recording tests prove rests on this.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { background, run, waitFor } from './desktopTools.mjs';

const here = new URL('.', import.meta.url).pathname;
const bed = resolve(here, '../wayland');

function readVariables(file) {
  return Object.fromEntries(
    readFileSync(file, 'utf8')
      .split('\n')
      .filter((line) => line.includes('='))
      .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]),
  );
}

test('the test bed ScreenCast portal streams a changing client, and its restore token spares the choice', async (t) => {
  const root = mkdtempSync(join(tmpdir(), 'velmora-screencast-bed-'));
  chmodSync(root, 0o755);
  const dir = join(root, 'session');
  let client = null;
  try {
    const started = await run(join(bed, 'session'), ['start', dir], process.env);
    if (started.code === 3) return t.skip(started.err.trim());
    assert.equal(started.code, 0, started.err);
    const session = readVariables(join(dir, 'session.env'));
    // The session's user, as the bed's programs run (root runs it as nobody).
    const account = readFileSync('/etc/passwd', 'utf8').split('\n').find((line) => line.startsWith(`${session.SESSION_USER}:`));
    const [, , uid, gid] = account.split(':');
    const asUser = process.getuid() === 0 && session.SESSION_USER !== 'root' ? ['/usr/bin/setpriv', `--reuid=${uid}`, `--regid=${gid}`, '--clear-groups'] : [];
    const env = {
      PATH: process.env.PATH,
      HOME: join(dir, 'home'),
      XDG_RUNTIME_DIR: join(dir, 'runtime'),
      WAYLAND_DISPLAY: session.WAYLAND_DISPLAY,
      DBUS_SESSION_BUS_ADDRESS: session.DBUS_SESSION_BUS_ADDRESS,
      GDK_BACKEND: 'wayland',
    };
    const user = (args) => (asUser.length ? [asUser[0], [...asUser.slice(1), ...args]] : [args[0], args.slice(1)]);

    client = background(...user(['/usr/bin/python3', join(bed, 'colour_client.py'), 'ff0000,0000ff', '400']), env);
    await waitFor(() => client.output.includes('shown'), 'the colour client on screen');

    const tail = (file, length) => (existsSync(join(dir, file)) ? readFileSync(join(dir, file), 'utf8').slice(-length) : `(no ${file})`);
    const check = async (...args) => {
      const done = await run(...user(['/usr/bin/python3', join(bed, 'screencast-check'), ...args]), env);
      assert.equal(done.code, 0, `screencast-check failed:\n${done.err}\n${tail('sway.log', 2000)}\nxdg-desktop-portal-wlr:\n${tail('portal/log', 4000)}`);
      // How long each step took, for a run that was slow.
      t.diagnostic(done.err.trim());
      return JSON.parse(done.out);
    };
    const first = await check('2.5');
    assert.deepEqual(first.size, [1920, 1080]);
    // The client alternates every 0.4 s: a stream that froze on its first
    // frame, or showed only the background, gives fewer turns.
    assert.ok(first.colours.length >= 3, `colours seen: ${first.colours.join(' ')}`);
    for (const colour of first.colours) assert.ok(['ff0000', '0000ff'].includes(colour), `unexpected colour ${colour}`);
    assert.ok(first.restore_token, 'the portal gave no restore token for a permanent grant');

    // The chooser, the bed's stand-in for the person, was asked once, and not
    // again for the session that handed the token back.
    const asked = () => readFileSync(join(dir, 'shared/screencast-asked'), 'utf8').split('\n').filter(Boolean).length;
    assert.equal(asked(), 1);
    const second = await check('1', first.restore_token);
    assert.ok(second.frames > 0);
    assert.equal(asked(), 1, 'the restore token did not spare the choice');
    assert.ok(second.restore_token, 'a restored session gives a token for the next one');
  } finally {
    if (client) await client.stop();
    await run(join(bed, 'session'), ['stop', dir], process.env);
    rmSync(root, { recursive: true, force: true });
  }
});
