import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './harness.mjs';

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.close();
});

test('the built page renders its main element', async () => {
  const page = await harness.newPage();
  await page.goto(`${harness.baseUrl}/index.html`);
  await page.waitForSelector('main');
  assert.equal(await page.textContent('main'), 'Velmora');
  await page.close();
});
