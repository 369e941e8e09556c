// The capture overlay page in Chromium with the shell mocked: routes,
// readiness, hints and keys, on a 1440 x 900 point display.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { installShellMock } from '../support/shellMock.mjs';
import { startHarness } from './harness.mjs';

const SESSION = '6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f';
const display = (id, x = 0) => ({
  id,
  framePoints: { x, y: 0, width: 1440, height: 900 },
  scaleFactor: 2,
  pixelSize: { width: 2880, height: 1800 },
  isPrimary: x === 0,
});
const terminal = {
  id: 'w1',
  displayId: '1',
  ownerPid: 42,
  ownerName: 'XTerm',
  title: 'shell',
  framePoints: { x: 200, y: 150, width: 600, height: 400 },
  layer: 0,
  zIndex: 0,
  isOnScreen: true,
};

const capabilities = (recording = true) => ({
  platform: 'linux',
  screenshot: true,
  recording,
  windowRecording: true,
  microphone: true,
  systemAudio: true,
  camera: true,
  cursorCapture: true,
  clickFeedback: true,
  videoEditor: true,
  windowsGraphicsCaptureBackend: false,
  wasapiSystemAudioBackend: false,
  mediaFoundationRecordingBackend: false,
  mediaFoundationEditorBackend: false,
});

const answers = ({ displays = [display('1')], windows = [], recording = true } = {}) => ({
  get_app_settings: { theme: 'dark', language: 'en' },
  active_capture_context: { permission: 'granted', displays, windows, uiElements: [] },
  refresh_capture_context: { permission: 'granted', displays, windows, uiElements: [] },
  desktop_capabilities: capabilities(recording),
  capture_overlay_ready: null,
  activate_capture_display: null,
  close_capture_overlays: null,
  cancel_capture: null,
});

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.close();
});

// A 1 x 1 PNG for frozen frames served through the shell's file scheme.
const PIXEL_PNG = Buffer.from(
  '89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c6360f8cfc0f01f0005000201e2a4d1d20000000049454e44ae426082',
  'hex',
);

/** Opens the overlay in a page the test has prepared (routes), with the shell mocked. */
async function openOn(page, query, answerSet) {
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.addInitScript(installShellMock);
  await page.addInitScript((answerSet) => {
    for (const [name, value] of Object.entries(answerSet)) window.__VELMORA_SHELL_MOCK__.answer(name, value);
  }, answerSet);
  await page.goto(`${harness.baseUrl}/index.html?view=capture&captureSession=${SESSION}&${query}`);
  return page;
}

async function open(query, options = {}) {
  const page = await harness.openPage({ search: `?view=capture&captureSession=${SESSION}&${query}`, answers: answers(options) });
  await page.setViewportSize({ width: 1440, height: 900 });
  return page;
}

const invocations = (page, name) =>
  page.evaluate((name) => window.__VELMORA_SHELL_MOCK__.invocations(name).map((call) => call.args), name);

const hintText = (page) => page.locator('.capture-overlay__hint').innerText();

/** Drags a region from one point to another, through a first step that starts the drag. */
async function dragRegion(page, from, via, to) {
  await page.mouse.move(...from);
  await page.mouse.down();
  await page.mouse.move(...via);
  await page.mouse.move(...to);
  await page.mouse.up();
}

describe('capture overlay page', () => {
  test('a display missing from the context shows its message and reports ready once', async () => {
    const page = await open('displayId=9');
    await page.getByText('This display is no longer available.').waitFor();
    await page.getByRole('button', { name: 'Close capture' }).waitFor();
    await page.waitForTimeout(100);
    assert.deepEqual(await invocations(page, 'capture_overlay_ready'), [{ captureSessionId: SESSION, displayId: '9' }]);
    await page.getByRole('button', { name: 'Close capture' }).click();
    assert.equal((await invocations(page, 'close_capture_overlays')).length, 1);
    await page.close();
  });

  test('the recording workflow without recording support says so and still reports ready', async () => {
    const page = await open('displayId=1&workflow=recording', { recording: false });
    await page.getByText('Screen recording is not available on this platform yet.').waitFor();
    assert.equal((await invocations(page, 'capture_overlay_ready')).length, 1);
    await page.close();
  });

  test('a live page reports ready at once and offers the full screenshot hint', async () => {
    const page = await open('displayId=1');
    await page.getByRole('region', { name: 'Screen selection surface' }).waitFor();
    await page.mouse.move(700, 500);
    assert.equal(
      await hintText(page),
      'Screenshot mode · Click a target or drag a region · Hold Shift and move to select elements, click to confirm · Resize before your first edit · S opens settings · Tab switches to Record · Esc exits',
    );
    assert.equal((await invocations(page, 'capture_overlay_ready')).length, 1);
    await page.close();
  });

  test('the hint moves to the far side of a pointer near the top and back to the centre below it', async () => {
    const page = await open('displayId=1');
    await page.getByRole('region', { name: 'Screen selection surface' }).waitFor();
    const hint = page.locator('.capture-overlay__hint');
    const edges = async () => {
      const box = await hint.boundingBox();
      return { left: Math.round(box.x), right: Math.round(box.x + box.width) };
    };
    await page.mouse.move(100, 30);
    await page.locator('.capture-overlay__hint--right').waitFor();
    assert.equal((await edges()).right, 1440 - 12);
    await page.mouse.move(1300, 30);
    await page.locator('.capture-overlay__hint--left').waitFor();
    assert.equal((await edges()).left, 12);
    await page.mouse.move(700, 500);
    await page.locator('.capture-overlay__hint--center').waitFor();
    await page.close();
  });

  test('Tab switches between screenshot and record mode', async () => {
    const page = await open('displayId=1');
    await page.mouse.move(700, 500);
    await page.locator('.capture-overlay__hint').waitFor();
    // In record mode the display under the pointer becomes the hovered target
    // once a pointer report arrives, and the hint then offers the start: either
    // text is record mode.
    const modes = [];
    for (let i = 0; i < 3; i += 1) {
      const workflow = await page.locator('.capture-overlay__hint-dot').getAttribute('data-workflow');
      const first = (await hintText(page)).split(' · ')[0];
      modes.push([workflow, first === 'Click Start recording or press Enter' ? 'Record mode' : first]);
      await page.keyboard.press('Tab');
    }
    assert.deepEqual(modes, [
      ['screenshot', 'Screenshot mode'],
      ['recording', 'Record mode'],
      ['screenshot', 'Screenshot mode'],
    ]);
    await page.close();
  });

  test('a text capture reads "Capture text" and Tab changes nothing', async () => {
    const page = await open('displayId=1&workflow=text');
    await page.mouse.move(700, 500);
    await page.locator('.capture-overlay__hint').waitFor();
    await page.keyboard.press('Tab');
    assert.equal(await hintText(page), 'Capture text');
    await page.close();
  });

  test('frozen mode reports ready only after the frame image has loaded', async () => {
    const page = await harness.newPage();
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await page.route(/^asset:/, async (route) => {
      await held;
      await route.fulfill({ status: 200, contentType: 'image/png', body: PIXEL_PNG });
    });
    const opened = await openOn(page, 'displayId=1&freezeFrame=1', {
      ...answers(),
      frozen_capture: { sessionId: 'f1', sourcePath: '/cache/frozen/0.png', widthPixels: 2880, heightPixels: 1800, scaleFactor: 2, colorSpace: 'srgb' },
    });
    await opened.locator('.capture-overlay__frozen-frame').waitFor({ state: 'attached' });
    await opened.waitForTimeout(150);
    assert.equal((await invocations(opened, 'capture_overlay_ready')).length, 0);
    release();
    await opened.waitForFunction(() => window.__VELMORA_SHELL_MOCK__.invocations('capture_overlay_ready').length === 1);
    await opened.close();
  });

  test('a frozen frame that fails to load still reports ready and offers a live capture', async () => {
    const page = await harness.newPage();
    await page.route(/^asset:/, (route) => route.abort());
    const opened = await openOn(page, 'displayId=1&freezeFrame=1', {
      ...answers(),
      frozen_capture: { sessionId: 'f1', sourcePath: '/cache/frozen/0.png', widthPixels: 2880, heightPixels: 1800, scaleFactor: 2 },
    });
    await opened.getByRole('button', { name: 'Use a live capture instead' }).click();
    await opened.locator('.capture-overlay__error').waitFor({ state: 'detached' });
    assert.equal((await invocations(opened, 'capture_overlay_ready')).length, 1);
    assert.equal(await opened.locator('.capture-overlay__frozen-frame').count(), 0);
    await opened.close();
  });

  test('hovering a window frames it with its owner and title, Escape closes the overlays', async () => {
    const page = await open('displayId=1', { windows: [terminal] });
    await page.mouse.move(100, 100);
    await page.mouse.move(400, 300);
    await page.locator('.capture-selection__window-title').waitFor();
    assert.equal(await page.locator('.capture-selection__window-title').innerText(), 'XTerm · shell');
    const box = await page.locator('.capture-selection').boundingBox();
    assert.deepEqual(box, { x: 200, y: 150, width: 600, height: 400 });
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.__VELMORA_SHELL_MOCK__.invocations('close_capture_overlays').length === 1);
    await page.close();
  });

  test('a repeat launch with an issue shows the issue and the recovery advice', async () => {
    const page = await open('displayId=1&launch=repeat&repeatIssue=displayChanged');
    const alert = page.locator('.capture-overlay__error');
    await alert.waitFor();
    assert.deepEqual(await alert.locator('p').allInnerTexts(), [
      'The saved display resolution, scale, or position changed.',
      'Select a new region. A successful capture will replace the saved region.',
    ]);
    await page.close();
  });
  test("the error box moves off a region's resize handles and stays on screen", async () => {
    const within = (box) => box.x >= 0 && box.y >= 0 && box.x + box.width <= 1440 && box.y + box.height <= 900;
    const apart = (a, b) => a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
    // A region whose top edge runs through the box's usual place at the top
    // of the page, centred (drawn from its bottom corner, since the box takes
    // the presses over it); then one near the bottom, which leaves it there.
    for (const [from, to, usual] of [
      [[960, 410], [560, 110], false],
      [[960, 800], [560, 500], true],
    ]) {
      const page = await open('displayId=1&launch=repeat&repeatIssue=displayChanged');
      const alert = page.locator('.capture-overlay__error');
      await alert.waitFor();
      await page.mouse.move(700, 600);
      await page.locator('.capture-overlay__hint').waitFor();
      await page.keyboard.press('Tab');
      await dragRegion(page, from, [from[0] - 50, from[1] - 50], to);
      await page.locator('.resize-handle--northEast').waitFor();
      const error = await alert.boundingBox();
      assert.ok(within(error), `the error ${JSON.stringify(error)} leaves the screen`);
      for (const handle of await page.locator('.resize-handle').all()) {
        const box = await handle.boundingBox();
        assert.ok(apart(error, box), `the error ${JSON.stringify(error)} covers the handle ${JSON.stringify(box)}`);
      }
      assert.equal(Math.round(error.y) === 96 && Math.round(error.x + error.width / 2) === 720, usual, JSON.stringify(error));
      await page.close();
    }
  });

  test('the error box never covers the mode hint at the top, on any screen size', async () => {
    const apart = (a, b) => a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
    // A record region drawn just below the top of the page, which sends the
    // error box off its usual place; the hint stays at the top meanwhile.
    for (const [width, height] of [
      [1440, 900],
      [1280, 720],
      [800, 600],
      // So narrow that the hint takes two lines.
      [480, 640],
    ]) {
      const page = await open('displayId=1&launch=repeat&repeatIssue=displayChanged', {
        displays: [{ ...display('1'), framePoints: { x: 0, y: 0, width, height }, pixelSize: { width: width * 2, height: height * 2 } }],
      });
      await page.setViewportSize({ width, height });
      const alert = page.locator('.capture-overlay__error');
      await alert.waitFor();
      await page.mouse.move(width / 2, height - 100);
      await page.locator('.capture-overlay__hint').waitFor();
      await page.keyboard.press('Tab');
      const from = [width / 2 + 200, height / 2];
      const to = [width / 2 - 200, 150];
      await dragRegion(page, from, [from[0] - 50, from[1] - 50], to);
      await page.locator('.resize-handle--northEast').waitFor();
      await page.mouse.move(width / 2, height - 20);
      const boxes = { hint: await page.locator('.capture-overlay__hint').boundingBox(), error: await alert.boundingBox() };
      assert.ok(boxes.hint && boxes.error, `at ${width} x ${height}: both show`);
      assert.ok(apart(boxes.error, boxes.hint), `at ${width} x ${height}: ${JSON.stringify(boxes)}`);
      assert.ok(boxes.error.x >= 0 && boxes.error.x + boxes.error.width <= width, `at ${width} x ${height}: ${JSON.stringify(boxes)}`);
      await page.close();
    }
  });

  test('the snap badge of a record region never covers its size label and stays on screen', async () => {
    const within = (box) => box.x >= 0 && box.y >= 0 && box.x + box.width <= 1440 && box.y + box.height <= 900;
    const apart = (a, b) => a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
    // A 4:3 region, narrower than the label and the badge side by side: well
    // below the top, just below it (room for the label's row only) and at it.
    for (const top of [300, 40, 0]) {
      const page = await open('displayId=1');
      await page.mouse.move(700, 500);
      await page.locator('.capture-overlay__hint').waitFor();
      await page.keyboard.press('Tab');
      await dragRegion(page, [500, top], [600, top + 75], [900, top + 300]);
      const badge = page.locator('.capture-selection__snap');
      await badge.waitFor();
      const label = await page.locator('.capture-selection-size').first().boundingBox();
      const snapped = await badge.boundingBox();
      assert.ok(apart(label, snapped), `at ${top}: the badge ${JSON.stringify(snapped)} covers the label ${JSON.stringify(label)}`);
      assert.ok(within(label) && within(snapped), `at ${top}: ${JSON.stringify({ label, snapped })} leave the screen`);
      await page.close();
    }
  });
});
