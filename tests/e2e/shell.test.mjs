import { test } from 'node:test';
import assert from 'node:assert/strict';

import { launch, withVelmora } from './harness.mjs';

test('WebKitWebDriver drives the start-up window: find, click, read the bridge answer', async () => {
  await withVelmora(async (session) => {
    assert.equal(await session.url(), 'velmora://localhost/index.html');
    const button = await session.find('#ping');
    await session.click(button);
    const status = await session.find('#status');
    const text = await session.until(async () => {
      const value = await session.text(status);
      return value.startsWith('Bridge answered') ? value : null;
    }, 'the bridge answers the click');
    assert.equal(text, 'Bridge answered: Command desktop_capabilities not found');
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
