// The loupe on the overlay page in Chromium. The page is mounted from the
// source tree with a capture client whose image URLs are same-origin files:
// Chromium refuses cross-origin reads from custom schemes, where the desktop
// shell serves asset:// with the CORS header the loupe needs.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { installShellMock } from '../support/shellMock.mjs';
import { startModuleHarness } from './modules.mjs';

let harness;
before(async () => {
  harness = await startModuleHarness();
});
after(async () => {
  await harness?.close();
});

const display = { id: '1', framePoints: { x: 0, y: 0, width: 1440, height: 900 }, scaleFactor: 2, pixelSize: { width: 2880, height: 1800 } };
const answers = {
  get_app_settings: { theme: 'dark', language: 'en' },
  active_capture_context: { displays: [display], windows: [], uiElements: [] },
  refresh_capture_context: { displays: [display], windows: [], uiElements: [] },
  desktop_capabilities: { platform: 'linux', screenshot: true, recording: true, windowRecording: true },
  capture_overlay_ready: null,
  activate_capture_display: null,
  copy_pixel_color: null,
  frozen_capture: { sessionId: 'f1', sourcePath: '/cache/0.png', widthPixels: 4, heightPixels: 4, scaleFactor: 2, colorSpace: 'srgb' },
};

test('the loupe magnifies the frozen frame, cycles formats, zooms and copies with Control-C', async () => {
  const page = await harness.blankPage();
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.evaluate(installShellMock);
  await page.evaluate(async (answers) => {
    for (const [name, value] of Object.entries(answers)) window.__VELMORA_SHELL_MOCK__.answer(name, value);
    const { mountCapture } = await import('/tests/browser/mountCapture.tsx');
    mountCapture({ displayId: '1', captureSessionId: 's1', forceFrozenFrame: true }, '/tests/fixtures/loupe-4x4.png');
  }, answers);
  await page.waitForFunction(() => window.__VELMORA_SHELL_MOCK__.invocations('capture_overlay_ready').length === 1);
  await page.mouse.move(1400, 880);
  await page.mouse.move(1439, 899);
  const loupe = page.getByRole('group', { name: 'Pixel magnifier' });
  await loupe.locator('.capture-pixel-loupe__coordinate', { hasText: '3, 3' }).waitFor();
  assert.equal(await loupe.locator('.capture-pixel-loupe__value').innerText(), '#0000FF');
  // Near the bottom right corner the loupe opens above and to the left of the pointer.
  const box = await loupe.boundingBox();
  assert.ok(box.x + box.width <= 1439 - 22 && box.y + box.height <= 899 - 22, JSON.stringify(box));
  await page.keyboard.press('f');
  assert.equal(await loupe.locator('.capture-pixel-loupe__value').innerText(), 'sRGB rgb(0, 0, 255)');
  await page.mouse.wheel(0, 100);
  await loupe.locator('.capture-pixel-loupe__zoom', { hasText: '6×' }).waitFor();
  await page.keyboard.press('Control+c');
  await loupe.getByText('Color copied').waitFor();
  const copies = await page.evaluate(() => window.__VELMORA_SHELL_MOCK__.invocations('copy_pixel_color').map((c) => c.args));
  assert.deepEqual(copies, [{ value: 'sRGB rgb(0, 0, 255)' }]);
});
