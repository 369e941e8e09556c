// Confirming a screenshot selection on the overlay page in Chromium with the
// shell mocked: the capture, the hand-over, and cancelling in between.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './harness.mjs';

const SESSION = '0d9c8b7a-6f5e-4d3c-8b2a-1f0e9d8c7b6a';
const display = { id: '1', framePoints: { x: 0, y: 0, width: 1280, height: 800 }, scaleFactor: 1, pixelSize: { width: 1280, height: 800 }, isPrimary: true };
const context = { permission: 'granted', displays: [display], windows: [], uiElements: [] };
const captured = (rectPoints) => ({
  sessionId: 'new-session',
  sourcePath: '/cache/sessions/new-session/source.png',
  widthPixels: rectPoints.width,
  heightPixels: rectPoints.height,
  scaleFactor: 1,
  colorSpace: 'srgb',
  target: { kind: 'region', displayId: '1', rectPoints },
});
const answers = {
  get_app_settings: { theme: 'dark', language: 'en' },
  active_capture_context: context,
  refresh_capture_context: context,
  desktop_capabilities: { platform: 'linux', screenshot: true, recording: true, windowRecording: true },
  capture_overlay_ready: null,
  activate_capture_display: null,
  retain_capture_overlay: null,
  capture_editor_ready: null,
  record_screenshot_to_editor: null,
  update_capture_editor_hit_regions: null,
  cancel_session: null,
  cancel_capture: null,
  close_capture_overlays: null,
};

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.close();
});

async function open(setup) {
  const page = await harness.openPage({ search: `?view=capture&captureSession=${SESSION}&displayId=1`, answers });
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.evaluate(setup ?? (() => {}));
  await page.getByRole('region', { name: 'Screen selection surface' }).waitFor();
  return page;
}

async function drag(page, from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2);
  await page.mouse.move(to.x, to.y);
  await page.mouse.up();
}

const args = (page, name) => page.evaluate((name) => window.__VELMORA_SHELL_MOCK__.invocations(name).map((c) => c.args), name);

describe('confirming a screenshot', () => {
  test('a drawn region is captured live, this overlay retained, and the editor reports ready', async () => {
    const page = await open(() =>
      window.__VELMORA_SHELL_MOCK__.handle('capture_target', (a) => ({
        // The loupe's own display capture comes first, with a session of its own.
        sessionId: a.request.kind === 'display' ? 'loupe-session' : 'new-session',
        sourcePath: '/cache/sessions/new-session/source.png',
        widthPixels: 400,
        heightPixels: 300,
        scaleFactor: 1,
        target: a.request,
      })),
    );
    await drag(page, { x: 100, y: 100 }, { x: 500, y: 400 });
    await page.waitForFunction(() => window.__VELMORA_SHELL_MOCK__.invocations('capture_editor_ready').length === 1);
    const [request] = (await args(page, 'capture_target')).filter((a) => a.request.kind === 'region');
    assert.deepEqual(request.request, { kind: 'region', displayId: '1', rectPoints: { x: 100, y: 100, width: 400, height: 300 } });
    assert.match(request.operationId, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.deepEqual(await args(page, 'retain_capture_overlay'), [{ displayId: '1' }]);
    const order = await page.evaluate(() =>
      window.__VELMORA_SHELL_MOCK__.calls
        .filter((c) => (c.name === 'capture_target' && c.args.request.kind === 'region') || ['retain_capture_overlay', 'record_screenshot_to_editor', 'capture_editor_ready'].includes(c.name))
        .map((c) => c.name),
    );
    assert.deepEqual(order, ['capture_target', 'retain_capture_overlay', 'record_screenshot_to_editor', 'capture_editor_ready']);
    await page.close();
  });

  test('in the editor the fresh region can still be resized by its handle, which captures it again', async () => {
    const page = await open(() =>
      window.__VELMORA_SHELL_MOCK__.handle('capture_target', (a) => ({
        sessionId: a.request.kind === 'display' ? 'loupe-session' : `region-${a.request.rectPoints.width}`,
        sourcePath: '/x.png',
        widthPixels: a.request.rectPoints.width,
        heightPixels: a.request.rectPoints.height,
        scaleFactor: 1,
        target: a.request,
      })),
    );
    await drag(page, { x: 100, y: 100 }, { x: 500, y: 400 });
    await page.waitForFunction(() => window.__VELMORA_SHELL_MOCK__.invocations('capture_editor_ready').length === 1);
    const handle = page.locator('.annotation-adjustment .resize-handle--east');
    const box = await handle.boundingBox();
    assert.ok(box, 'the adjustment shows its resize handles');
    const y = box.y + box.height / 2;
    await drag(page, { x: box.x + box.width / 2, y }, { x: 600, y });
    await page.waitForFunction(() =>
      window.__VELMORA_SHELL_MOCK__.invocations('capture_target').filter((c) => c.args.request.kind === 'region').length === 2,
    );
    const regions = (await args(page, 'capture_target')).filter((a) => a.request.kind === 'region');
    assert.deepEqual(regions[1].request.rectPoints, { x: 100, y: 100, width: 500, height: 300 });
    await page.close();
  });

  test('a cancel between capture_target and retain_capture_overlay discards the new session, then closes the overlays', async () => {
    const page = await open(() => {
      window.__VELMORA_SHELL_MOCK__.handle('capture_target', (a) => ({
        sessionId: a.request.kind === 'display' ? 'loupe-session' : 'new-session',
        sourcePath: '/x.png',
        widthPixels: 400,
        heightPixels: 300,
        scaleFactor: 1,
        target: a.request,
      }));
      window.__VELMORA_SHELL_MOCK__.hold('retain_capture_overlay');
    });
    await drag(page, { x: 100, y: 100 }, { x: 500, y: 400 });
    await page.waitForFunction(() => window.__VELMORA_SHELL_MOCK__.invocations('retain_capture_overlay').length === 1);
    await page.keyboard.press('Escape');
    await page.evaluate(() => window.__VELMORA_SHELL_MOCK__.invocations('retain_capture_overlay')[0].resolve(null));
    await page.waitForFunction(() => window.__VELMORA_SHELL_MOCK__.invocations('close_capture_overlays').length === 1);
    const calls = await page.evaluate(() =>
      window.__VELMORA_SHELL_MOCK__.calls
        .filter((c) => (c.name === 'cancel_session' && c.args.sessionId === 'new-session') || c.name === 'close_capture_overlays')
        .map((c) => c.name),
    );
    assert.deepEqual(calls, ['cancel_session', 'close_capture_overlays']);
    assert.equal(await page.locator('.annotation-stage').count(), 0);
    await page.close();
  });

  test('a failed capture keeps the region with its message; a 119-point region cannot start a scrolling screenshot', async () => {
    const page = await open(() =>
      window.__VELMORA_SHELL_MOCK__.reject('capture_target', {
        code: 'captureUnavailable',
        message: 'Screen capture timed out. Try selecting the target again.',
        recoverable: true,
      }),
    );
    await drag(page, { x: 100, y: 100 }, { x: 500, y: 219 });
    await page.getByRole('alert').getByText('Screen capture timed out. Try selecting the target again.').waitFor();
    const scrolling = page.getByRole('toolbar', { name: 'Selection actions' }).getByRole('button', { name: 'Scrolling screenshot' });
    assert.equal(await scrolling.isDisabled(), true);
    assert.equal(
      await scrolling.getAttribute('title'),
      'The selection is too short for a scrolling screenshot. Select at least 120 pt.',
    );
    await page.close();
  });

  test('"Scrolling screenshot" captures the region, then begins the scrolling capture from its session once the editor is ready', async () => {
    const page = await open(() => {
      let regions = 0;
      window.__VELMORA_SHELL_MOCK__.handle('capture_target', (a) => {
        if (a.request.kind === 'region' && ++regions === 1) {
          throw { code: 'captureUnavailable', message: 'Screen capture timed out. Try selecting the target again.', recoverable: true };
        }
        return {
          sessionId: a.request.kind === 'display' ? 'loupe-session' : 'first-frame',
          sourcePath: '/x.png',
          widthPixels: 400,
          heightPixels: 300,
          scaleFactor: 1,
          target: a.request,
        };
      });
      window.__VELMORA_SHELL_MOCK__.answer('begin_scrolling_capture', 'scroll-1');
    });
    await drag(page, { x: 100, y: 100 }, { x: 500, y: 400 });
    const bar = page.getByRole('toolbar', { name: 'Selection actions' });
    await bar.getByRole('button', { name: 'Scrolling screenshot' }).click();
    await page.locator('.capture-overlay--scrolling').waitFor();
    assert.deepEqual(await args(page, 'begin_scrolling_capture'), [
      {
        request: { kind: 'region', displayId: '1', rectPoints: { x: 100, y: 100, width: 400, height: 300 } },
        displayId: '1',
        sourceSessionId: 'first-frame',
      },
    ]);
    assert.equal(await page.locator('.capture-selection__scroll-hint').innerText(), 'Scroll up or down slowly, or use Auto scroll in the preview');
    await page.evaluate(() =>
      window.__VELMORA_SHELL_MOCK__.emit('scroll-capture-completed', {
        sessionId: 'stitched',
        sourcePath: '/stitched.png',
        widthPixels: 400,
        heightPixels: 2000,
        scaleFactor: 1,
        target: { kind: 'region', displayId: '1', rectPoints: { x: 100, y: 100, width: 400, height: 300 } },
      }),
    );
    await page.locator('.capture-overlay--scrolling').waitFor({ state: 'detached' });
    // The first frame's session gives way to the stitched result.
    await page.waitForFunction(() =>
      window.__VELMORA_SHELL_MOCK__.invocations('cancel_session').some((c) => c.args.sessionId === 'first-frame'),
    );
    await page.close();
  });

  test('in frozen mode a region is cut from the frozen frame and an uncovered window is captured live', async () => {
    const windows = [
      { id: 'w1', displayId: '1', ownerPid: 7, ownerName: 'XTerm', title: 'shell', framePoints: { x: 600, y: 100, width: 400, height: 300 }, layer: 0, zIndex: 0, isOnScreen: true },
    ];
    const frozenContext = { ...context, windows };
    const run = async (gesture) => {
      const page = await harness.openPage({
        search: `?view=capture&captureSession=${SESSION}&displayId=1&freezeFrame=1&initialDisplayId=1`,
        answers: {
          ...answers,
          active_capture_context: frozenContext,
          refresh_capture_context: frozenContext,
          frozen_capture: { sessionId: 'frozen', sourcePath: '/cache/frozen/0.png', widthPixels: 1280, heightPixels: 800, scaleFactor: 1 },
          release_frozen_captures: null,
        },
      });
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.evaluate(() => {
        const answer = (a) => ({ sessionId: 'new-session', sourcePath: '/x.png', widthPixels: 1, heightPixels: 1, scaleFactor: 1, target: a.request });
        window.__VELMORA_SHELL_MOCK__.handle('capture_target', answer);
        window.__VELMORA_SHELL_MOCK__.handle('capture_frozen_target', answer);
      });
      await page.waitForFunction(() => window.__VELMORA_SHELL_MOCK__.invocations('capture_overlay_ready').length === 1);
      await gesture(page);
      await page.waitForFunction(() => window.__VELMORA_SHELL_MOCK__.invocations('retain_capture_overlay').length === 1);
      const seen = {
        frozen: await args(page, 'capture_frozen_target'),
        live: (await args(page, 'capture_target')).map((a) => a.request),
        released: (await args(page, 'release_frozen_captures')).length,
      };
      await page.close();
      return seen;
    };

    const region = await run((page) => drag(page, { x: 100, y: 100 }, { x: 300, y: 250 }));
    assert.equal(region.frozen.length, 1);
    assert.equal(region.frozen[0].captureSessionId, SESSION);
    assert.deepEqual(region.frozen[0].request.rectPoints, { x: 100, y: 100, width: 200, height: 150 });
    assert.deepEqual(region.live, []);
    // An adjustable frozen crop keeps the frozen frames for its re-captures.
    assert.equal(region.released, 0);

    // Hovering selects the window itself (a click would take its frame as a region); Enter confirms it.
    const window = await run(async (page) => {
      await page.mouse.move(700, 200);
      await page.mouse.move(710, 210);
      await page.keyboard.press('Enter');
    });
    assert.deepEqual(window.frozen, []);
    assert.deepEqual(window.live, [{ kind: 'window', displayId: '1', windowId: 'w1', rectPoints: windows[0].framePoints }]);
    assert.equal(window.released, 1);
  });
});
