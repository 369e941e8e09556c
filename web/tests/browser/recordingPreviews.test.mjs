// The recording previews with Chromium's fake camera and microphone: the
// camera plays, the microphone meter hears the fake tone, the 3-second test
// gives a playable recording, and everything lets go before a recording starts.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startModuleHarness, waitUntil } from './modules.mjs';

let harness;
let page;
before(async () => {
  harness = await startModuleHarness({
    extraArgs: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--autoplay-policy=no-user-gesture-required'],
  });
  page = await harness.blankPage();
  await page.evaluate(async () => {
    const { mountRecordingPreviews } = await import('/tests/browser/mountRecordingPreviews.tsx');
    await mountRecordingPreviews();
  });
});
after(async () => {
  await harness?.close();
});

const text = () => page.evaluate(() => document.body.textContent ?? '');

test('the camera preview plays the selected camera', async () => {
  await waitUntil(page, async () => (await text()).includes('Live preview'), 'the live camera preview');
  const playing = await page.evaluate(() => {
    const video = document.querySelector('video[aria-label="Live camera preview"]');
    return video instanceof HTMLVideoElement && video.srcObject instanceof MediaStream && video.srcObject.getVideoTracks()[0]?.readyState === 'live';
  });
  assert.equal(playing, true);
});

test('the microphone meter hears the input and the disk space shows', async () => {
  const health = () => page.evaluate(() => document.querySelector('[data-health]')?.getAttribute('data-health'));
  // The fake device beeps now and then: the first reading of a slow start can
  // fall between beeps and read no input, and the meter corrects it live.
  await waitUntil(page, async () => !['checking', 'noInput'].includes(await health()), 'a reading that hears the input');
  assert.match(await text(), /Disk available: 50\.0 GB/);
});

test('the microphone test records three seconds that can be played back', async () => {
  await page.getByRole('button', { name: 'Record 3-second mic test' }).click();
  await waitUntil(page, async () => (await text()).includes('Recording test…'), 'the test recording');
  await waitUntil(page, () => page.evaluate(() => Boolean(document.querySelector('audio[aria-label="Microphone test playback"]')?.getAttribute('src'))), 'the test playback');
  assert.doesNotMatch(await text(), /could not be played back/);
});

test('every preview input is released before a recording starts', async () => {
  assert.equal(await page.evaluate(async () => (await import('/tests/browser/mountRecordingPreviews.tsx')).releaseAll()), true);
  const live = await page.evaluate(() => [...document.querySelectorAll('video')].length);
  assert.equal(live, 0);
});
