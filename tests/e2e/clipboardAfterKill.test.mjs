// An area screenshot copied by X input, then velmora killed with SIGKILL: the
// image stays on the clipboard, served by the helper that owns it, and that
// helper is gone once another program takes the clipboard. Before that, the
// owner of a first copy ends on SIGTERM.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { join } from 'node:path';

import { sleep, withDesktop } from './harness.mjs';
import { clipboardImage, screenshotCycle, startApp, takeClipboard } from './soak.mjs';
import { appFolders, clipboardOwners, processTree, processes } from './soakProbes.mjs';

// Owners outside `tree`: the copy's helper (and its middle child) are the
// app's children until they exit, which on a busy machine can be after the
// image is already served; only the detached owner is left outside the app.
const ownersOn = (env, tree = []) => clipboardOwners(tree, processes(), env.DISPLAY);
const detachedOwners = (env, app) => ownersOn(env, processTree(app.pid));

// Hang guards, not measures: a process, or every owner of this display, is gone within five seconds.
async function processEnds(pid) {
  for (let i = 0; i < 50; i += 1) {
    if (!processes().some((p) => p.pid === pid && p.state !== 'Z')) return true;
    await sleep(100);
  }
  return false;
}

async function ownersEnd(env) {
  for (let i = 0; i < 50; i += 1) {
    if (ownersOn(env).length === 0) return true;
    await sleep(100);
  }
  return false;
}

test('the copied image outlives a killed velmora, and its owner ends when the clipboard is taken or on SIGTERM', async () => {
  await withDesktop(
    async (desktop) => {
      const { env } = desktop;
      const app = await startApp(desktop, undefined, desktop.root);
      const ctx = { env, app };
      // The owner of a copy ends on SIGTERM.
      await screenshotCycle(ctx, 0);
      let first;
      for (let i = 0; i < 50 && !first; i += 1) {
        [first] = detachedOwners(env, app);
        if (!first) await sleep(100);
      }
      assert.ok(first, 'the copy has its owner');
      process.kill(first.pid, 'SIGTERM');
      // That owner itself: the copy's helper may still be finishing in the app's
      // tree on a busy machine, and is no owner left behind.
      assert.ok(await processEnds(first.pid), `the owner ends on SIGTERM; owners left: ${JSON.stringify(ownersOn(env))}`);

      await screenshotCycle(ctx, 1);
      const copied = await clipboardImage(env);
      assert.ok(copied, 'an image on the clipboard');
      app.kill('SIGKILL');
      await new Promise((done) => (app.exitCode !== null || app.signalCode !== null ? done() : app.once('exit', done)));
      // Nothing of the app is left, and its session folders go: the owner serves its own copy.
      rmSync(join(appFolders(env).cache, 'sessions'), { recursive: true, force: true });
      assert.deepEqual(await clipboardImage(env), copied);
      // The killed app's copy helper may still be finishing; it leaves one owner.
      let owners = ownersOn(env);
      for (let i = 0; i < 50 && owners.length > 1; i += 1) {
        await sleep(100);
        owners = ownersOn(env);
      }
      assert.equal(owners.length, 1, 'one owner serves the copy');
      takeClipboard(env, 'taken by another program');
      assert.ok(await ownersEnd(env), 'the owner ends once another program took the clipboard');
    },
    { screen: '1920x1080' },
  );
});
