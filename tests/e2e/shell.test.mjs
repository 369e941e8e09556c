import { test } from 'node:test';
import assert from 'node:assert/strict';

import { launch, withVelmora } from './harness.mjs';

test('the coordinator page comes from the embedded bundle and talks to the bridge', async () => {
  await withVelmora(async (session) => {
    assert.equal(await session.url(), 'velmora://localhost/index.html');
    const product = await session.until(async () => {
      try {
        return await session.text(await session.find('.coordinator__product'));
      } catch {
        return null;
      }
    }, 'the coordinator view renders');
    assert.equal(product, 'Velmora');
    const answer = await session.call('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        window.__VELMORA_IPC__.invoke('desktop_capabilities', {}).then(
          (value) => done({ ok: true, platform: value.platform }), (error) => done({ ok: false, error }));`,
      args: [],
    });
    assert.deepEqual(answer, { ok: true, platform: 'linux' });
  });
});

test('a second launch hands its arguments to the running instance and exits 0', async () => {
  await withVelmora(async (session, app) => {
    const codes = await Promise.all(
      [1, 2, 3, 4, 5].map((n) => launch(app.binary, app.env, ['--show-coordinator', `velmora://capture/area?n=${n}`])),
    );
    assert.deepEqual(codes, [0, 0, 0, 0, 0]);
    // The primary still serves its page after the launches.
    assert.equal(await session.execute('return window.__VELMORA_IPC__.label;'), 'coordinator');
  });
});
