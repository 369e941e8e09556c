// A recording started by Enter on the overlay with System audio on (the
// default) while no sound server answers: the overlay says that system audio
// is the source that failed, and the attempts leave no recording folder, so
// nothing is moved to quarantine by the next start either.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

import { withVelmora } from './harness.mjs';
import { dataFolder } from './seedHistory.mjs';
import { openOverlayPage, textOf, waitFor, xdotool } from './desktopTools.mjs';

const listing = (folder) => (existsSync(folder) ? readdirSync(folder).sort() : []);

test('a start with System audio on and no sound server names the source and leaves nothing', async () => {
  await withVelmora(
    async (session, app) => {
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the first window');
      const recordings = join(dataFolder(app.env), 'recordings');
      await openOverlayPage(session, app, 'velmora://record/area');
      // Twice: the second start is the one that would quarantine what the first left.
      for (const attempt of [1, 2]) {
        await xdotool(app.env, 'mousemove', '900', '500');
        await xdotool(app.env, 'key', 'Return');
        // A new start clears the last one's error for its countdown.
        await waitFor(async () => (await textOf(session, '.capture-overlay__error')) === null, `start ${attempt} begins`, 600);
        const shown = await waitFor(() => textOf(session, '.capture-overlay__error'), `the error of start ${attempt}`, 600);
        assert.equal(
          shown,
          'System audio is unavailable: no sound server answered. Turn System audio off or start the sound server, then retry.',
        );
        // The recorder has ended by the time the page is told; its folder went before.
        assert.deepEqual(listing(recordings).filter((name) => name !== 'quarantine'), [], `start ${attempt}`);
        assert.deepEqual(listing(join(recordings, 'quarantine')), [], `start ${attempt}`);
      }
    },
    {
      screen: '1920x1080',
      args: ['--show-coordinator'],
      // A server named but not there: libpulse neither finds nor starts one.
      env: { PULSE_SERVER: 'unix:/nonexistent/velmora-no-sound-server' },
    },
  );
});
