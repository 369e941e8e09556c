// A recording whose disk fills while it runs, in the real app with the real
// recorder: the recordings folder is a small tmpfs, filled to the last byte
// once the recording records. The tmpfs is just above the free space below
// which the recorder's own storage watch stops a recording (256 MiB), so the
// recording reaches "recording" before the disk is filled. The recorder fails, the failure cannot be saved
// in the session folder any more, and the bar still shows it and stops its
// clock. Needs the right to mount a tmpfs (root); skipped otherwise.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { withVelmora } from './harness.mjs';
import { dataFolder } from './seedHistory.mjs';
import { RECORDING_SETTINGS, closeOverlaysFromPage, invoke, openOverlayPage, overlayHandles, run, switchTo, waitFor } from './desktopTools.mjs';

const recordings = (env) => join(dataFolder(env), 'recordings');

async function mountSmallDisk(env) {
  mkdirSync(recordings(env), { recursive: true });
  const { code } = await run('mount', ['-t', 'tmpfs', '-o', 'size=320m,mode=0700', 'tmpfs', recordings(env)], env);
  return code === 0;
}

test('a disk that fills during a recording: the bar shows the failure', async (t) => {
  let mounted = false;
  await withVelmora(
    async (session, app) => {
      if (!mounted) {
        t.skip('no tmpfs could be mounted');
        return;
      }
      try {
        await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the first window');
        await openOverlayPage(session, app, 'velmora://record/area');
        const displayId = new URL(await session.url()).searchParams.get('displayId');
        const request = { kind: 'region', displayId, rectPoints: { x: 100, y: 100, width: 800, height: 600 } };
        const answer = await invoke(session, 'start_recording', { request, settings: RECORDING_SETTINGS });
        assert.ok(answer.ok, JSON.stringify(answer));
        await closeOverlaysFromPage(session);
        await waitFor(async () => (await overlayHandles(session)).length === 0, 'the overlay closes');
        await switchTo(session, (page) => page.label === 'recording-control', 'the control bar page');
        await waitFor(async () => (await invoke(session, 'recording_status')).value?.phase === 'recording', 'recording', 600);

        // Every byte left goes to one file: dd ends at "No space left on device".
        await run('dd', ['if=/dev/zero', `of=${join(recordings(app.env), 'fill')}`, 'bs=1M'], app.env);
        const shown = await waitFor(
          () => session.execute('return document.querySelector(".recording-bar__error")?.textContent ?? null;'),
          'the bar shows the failure',
          1200,
        );
        assert.ok(shown.length > 0);
        const now = await invoke(session, 'recording_status');
        assert.equal(now.value?.phase, 'failed', JSON.stringify(now));
        // The clock stops with the failure.
        const clock = () => session.execute('return document.querySelector(".recording-bar__time")?.textContent ?? null;');
        const first = await clock();
        await new Promise((done) => setTimeout(done, 2500));
        assert.equal(await clock(), first);
      } finally {
        await run('umount', ['-l', recordings(app.env)], app.env);
      }
    },
    {
      screen: '1920x1080',
      pulse: true,
      args: ['--show-coordinator'],
      prepare: async (env) => {
        mounted = await mountSmallDisk(env);
      },
    },
  );
});
