// The permission restart as the user meets it: the workflow asked for before
// the restart starts by itself afterwards, and its file is used once.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { namedWindows, sleep, withDesktop, withVelmora } from './harness.mjs';

const pendingFile = (home) => join(home, '.config/com.velmora.desktop/pending-workflow.json');

// A capture overlay covers the whole 1280 x 800 display and is titled "Velmora".
const overlays = async (env) =>
  (await namedWindows(env)).filter((w) => w.name === 'Velmora' && w.width === 1280 && w.height === 800);

async function waitFor(probe, what) {
  for (let i = 0; i < 300; i += 1) {
    if (await probe()) return;
    await sleep(100);
  }
  throw new Error(`never happened: ${what}`);
}

test('a workflow left for the next start begins a capture and its file is gone', async () => {
  await withDesktop(async (desktop) => {
    const first = desktop.start();
    await waitFor(async () => (await namedWindows(desktop.env)).some((w) => w.name === 'Velmora'), 'the first start');
    await desktop.stop(first);

    writeFileSync(pendingFile(desktop.home), '{"workflow":"screenshot"}', { mode: 0o600 });
    const child = desktop.start();
    await waitFor(async () => (await overlays(desktop.env)).length > 0, 'the resumed capture overlay');
    assert.equal(existsSync(pendingFile(desktop.home)), false);
    assert.equal(child.exitCode, null, child.stderrText);
    await desktop.stop(child);

    // Used once: the next start begins nothing.
    const again = desktop.start();
    await sleep(3000);
    assert.equal(again.exitCode, null, again.stderrText);
    assert.deepEqual(await overlays(desktop.env), []);
    await desktop.stop(again);
  });
});

test('request_permission_restart restarts the application into the recording workflow', async () => {
  await withVelmora(async (session, app) => {
    await session.until(() => session.execute('return !!document.querySelector(".coordinator__title");'), 'the coordinator');
    // The page goes with the process; its answer may not arrive.
    await session
      .call('POST', '/execute/async', {
        script: `const done = arguments[arguments.length - 1];
          window.__VELMORA_IPC__.invoke('request_permission_restart', { workflow: 'recording' }).then(
            (value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
        args: [],
      })
      .then((answer) => assert.equal(answer.ok, true, JSON.stringify(answer.error)))
      .catch((error) => {
        if (error instanceof assert.AssertionError) throw error;
      });
    // The restarted process has read and removed the file, and the recording
    // workflow starts with its overlay.
    await waitFor(async () => (await overlays(app.env)).length > 0, 'the recording overlay after the restart');
    assert.equal(existsSync(pendingFile(app.env.HOME)), false);
  });
});
