// The screenshot settings panel shared by two overlay pages of one capture
// (one per display), in two Chromium pages of one origin.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './harness.mjs';

const SESSION = 'b7e3c1a2-5d4f-4e6a-9b8c-7d6e5f4a3b2c';
const displays = [
  { id: 'left', framePoints: { x: 0, y: 0, width: 1280, height: 800 }, scaleFactor: 1, pixelSize: { width: 1280, height: 800 }, isPrimary: true },
  { id: 'right', framePoints: { x: 1280, y: 0, width: 1280, height: 800 }, scaleFactor: 1, pixelSize: { width: 1280, height: 800 }, isPrimary: false },
];
const answers = {
  get_app_settings: { theme: 'dark', language: 'en' },
  active_capture_context: { displays, windows: [], uiElements: [] },
  refresh_capture_context: { displays, windows: [], uiElements: [] },
  desktop_capabilities: { platform: 'linux', screenshot: true, recording: true, windowRecording: true },
  capture_overlay_ready: null,
  activate_capture_display: null,
  capture_target: { sessionId: 'live', sourcePath: '/cache/live.png', widthPixels: 1280, heightPixels: 800, scaleFactor: 1 },
  cancel_session: null,
};

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.close();
});

async function overlay(displayId) {
  const page = await harness.openPage({ search: `?view=capture&captureSession=${SESSION}&displayId=${displayId}`, answers });
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.evaluate(() => window.__VELMORA_SHELL_MOCK__.handle('save_app_settings', (args) => args.settings));
  await page.getByRole('region', { name: 'Screen selection surface' }).waitFor();
  return page;
}

test('opening the panel on one display gives the other the backdrop; confirming closes both with the same settings', async () => {
  const a = await overlay('left');
  const b = await overlay('right');
  await a.mouse.move(400, 400);
  await a.keyboard.press('s');
  const dialog = a.getByRole('dialog', { name: 'Screenshot settings' });
  await dialog.waitFor();
  await b.locator('.capture-overlay__backdrop').waitFor();
  assert.equal(await b.getByRole('dialog').count(), 0);

  const style = dialog.getByRole('combobox', { name: 'Style' });
  await style.selectOption('transparent');
  await dialog.getByLabel('JPEG · smaller file').check();
  // JPEG has no transparency: the background falls back to the original image.
  assert.equal(await style.inputValue(), 'original');
  // The full control: a gradient comes with its colours, angle, padding, corners and shadow.
  await style.selectOption('gradient');
  for (const name of ['Gradient angle', 'Canvas spacing', 'Rounded corners']) assert.equal(await dialog.getByRole('combobox', { name }).count(), 1, name);
  assert.equal(await dialog.getByRole('switch', { name: 'Soft shadow' }).count(), 1);
  await dialog.getByRole('combobox', { name: 'Canvas spacing' }).selectOption('large');
  await dialog.getByRole('button', { name: 'Confirm' }).click();
  await dialog.waitFor({ state: 'detached' });
  await b.locator('.capture-overlay__backdrop').waitFor({ state: 'detached' });

  const saved = await a.evaluate(() => window.__VELMORA_SHELL_MOCK__.invocations('save_app_settings').map((c) => c.args.settings));
  assert.equal(saved.length, 1);
  assert.equal(saved[0].screenshotFormat, 'jpeg');
  assert.deepEqual([saved[0].screenshotBackground.kind, saved[0].screenshotBackground.padding], ['gradient', 'large']);
  const stored = await b.evaluate((key) => JSON.parse(localStorage.getItem(key)), `velmora:screenshot-settings:${SESSION}`);
  assert.equal(stored.format, 'jpeg');
  await a.close();
  await b.close();
});

test('a page removes the panel keys of other capture sessions', async () => {
  const page = await harness.newPage();
  await page.goto(`${harness.baseUrl}/tests/browser/blank.html`);
  await page.evaluate(() => {
    localStorage.setItem('velmora:screenshot-settings:old-session', '{}');
    localStorage.setItem('velmora:recording-preflight:old-session', 'settings');
  });
  const overlayPage = await overlay('left');
  await overlayPage.waitForFunction(() => localStorage.getItem('velmora:screenshot-settings:old-session') === null);
  assert.equal(await overlayPage.evaluate(() => localStorage.getItem('velmora:recording-preflight:old-session')), null);
  await overlayPage.close();
  await page.close();
});
