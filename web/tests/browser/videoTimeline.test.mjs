import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startModuleHarness, waitUntil } from './modules.mjs';
import { VIDEO_SESSION, videoProject } from './videoProject.mjs';

let harness;
let page;

const SESSION = VIDEO_SESSION;
const project = videoProject;
// The editor pads the window by 16 px on each side.
const PADDING = 16;


async function mount(options, trackWidth = 1000) {
  await page.setViewportSize({ width: trackWidth + 2 * PADDING, height: 600 });
  await page.evaluate(async (options) => {
    const { mountVideoEditor } = await import('/tests/browser/mountVideoEditor.tsx');
    await mountVideoEditor(options);
  }, options);
  await page.getByRole('slider', { name: 'Video playhead' }).waitFor();
}

const until = (check, what) => waitUntil(page, check, what);

const revision = () => page.locator('main').evaluate((el) => Number(el.dataset.revision));
const playhead = () => page.getByRole('slider', { name: 'Video playhead' }).evaluate((el) => Number(el.getAttribute('aria-valuenow')));
const clipIds = () => page.locator('.vt-clip').evaluateAll((els) => els.map((el) => el.dataset.clipId));

async function track() {
  return page.locator('.vt-track').boundingBox();
}

/** Presses an edge, moves it to the track position of `timeMs`, and leaves the pointer down. */
async function dragEdge(edge, timeMs, durationMs) {
  const box = await track();
  const handle = await page.locator(`[data-trim-edge="${edge}"] .vt-trim__grip`).boundingBox();
  const startX = edge === 'start' ? box.x : box.x + box.width;
  await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
  await page.mouse.down();
  const grabOffset = handle.x + handle.width / 2 - startX;
  await page.mouse.move(box.x + (timeMs / durationMs) * box.width + grabOffset, handle.y + handle.height / 2, { steps: 4 });
}

before(async () => {
  harness = await startModuleHarness();
  page = await harness.blankPage();
});
after(async () => {
  await harness?.close();
});

describe('video editor timeline', () => {
  test('a minute on 840 px is labelled every ten seconds, 0:00 to 1:00', async () => {
    await mount({ project: project({ durationMs: 60_000 }) }, 840);
    const labels = await page.locator('.vt-tick').allTextContents();
    assert.deepEqual(labels, ['0:00', '0:10', '0:20', '0:30', '0:40', '0:50', '1:00']);
  });

  test('filmstrip tiles fill with readable JPEG thumbnails once the preview is ready', async () => {
    await mount({ project: project() }, 1000);
    const tiles = page.locator('.vt-tile');
    assert.equal(await tiles.count(), Math.ceil(1000 / 96));
    await until(async () => (await page.locator('img.vt-tile').count()) === 11, 'every tile to get its thumbnail');
    const sources = await page.locator('img.vt-tile').evaluateAll((els) => els.map((el) => el.getAttribute('src')));
    assert.ok(sources.every((src) => src.startsWith('data:image/jpeg')));
    // Successive tiles show different frames of the test pattern, so the decoder really seeked.
    assert.equal(new Set(sources).size, sources.length);
    const natural = await page.locator('img.vt-tile').first().evaluate((img) => [img.naturalWidth, img.naturalHeight]);
    assert.deepEqual(natural, [160, 90]);
  });

  test('after a trim moves the tiles, the decoder of the run it abandoned fills the moved ones', async () => {
    await mount({ project: project() }, 1000);
    const thumbnails = () => page.locator('img.vt-tile').evaluateAll((els) => els.map((el) => el.getAttribute('src')));
    await until(async () => (await thumbnails()).length === 11, 'the first thumbnails');
    const before = new Set(await thumbnails());
    await page.getByRole('slider', { name: 'Trim start' }).focus();
    await page.keyboard.press('ArrowRight');
    assert.equal(await revision(), 1);
    // Tiles whose source time moved to another 100 ms step wait for a new thumbnail.
    assert.ok((await thumbnails()).length < 11);
    await until(async () => (await thumbnails()).length === 11, 'the moved tiles to get their thumbnails');
    assert.ok((await thumbnails()).some((src) => !before.has(src)));
  });

  test('the waveform is drawn over the filmstrip', async () => {
    await mount({ project: project() });
    await page.locator('.vt-waveform polygon').waitFor();
    const points = await page.locator('.vt-waveform polygon').getAttribute('points');
    assert.equal(points.split(' ').length, 2 * 64);
  });

  test('dragging the start edge snaps to a clip boundary and trims there', async () => {
    // 60 s on 1,000 px: a clip boundary at 300 ms pulls an edge released at 290 ms.
    const clips = [
      { id: 'a', sourceStartMs: 0, sourceEndMs: 300 },
      { id: 'b', sourceStartMs: 1000, sourceEndMs: 60_700 },
    ];
    await mount({ project: project({ durationMs: 60_700, clips }) });
    await dragEdge('start', 290, 60_000);
    assert.equal(await page.locator('.vt-readout').textContent(), '00:00.300');
    assert.equal(await page.locator('.vt-shade').count(), 2);
    await page.mouse.up();
    assert.deepEqual(await clipIds(), ['b']);
    assert.equal(await revision(), 1);
    await until(async () => (await page.evaluate(() => window.__saved.map((p) => p.revision))).join() === '1', 'the autosave');
  });

  test('Escape during a trim drag puts the playhead back and changes nothing', async () => {
    await mount({ project: project() });
    await page.getByRole('slider', { name: 'Video playhead' }).focus();
    for (let i = 0; i < 30; i++) await page.keyboard.press('ArrowRight');
    const before = await playhead();
    assert.equal(before, 1000);
    await dragEdge('end', 6000, 10_000);
    assert.equal(await playhead(), 5999);
    await page.keyboard.press('Escape');
    await page.mouse.up();
    assert.equal(await playhead(), before);
    assert.equal(await revision(), 0);
    assert.equal(await page.locator('.vt-shade').count(), 0);
  });

  test('releasing an edge where it started changes nothing', async () => {
    await mount({ project: project() });
    for (const edge of ['start', 'end']) {
      await dragEdge(edge, edge === 'start' ? -500 : 10_500, 10_000);
      await page.mouse.up();
    }
    assert.equal(await revision(), 0);
    assert.deepEqual(await clipIds(), ['a']);
  });

  test('pressing on the track seeks to the pointer without snapping', async () => {
    await mount({ project: project({ overlays: [] }), markers: [{ id: 'm', timestampMs: 5000, kind: 'normal' }] });
    const box = await track();
    // 4,950 ms is within 9 px of the 5,000 ms marker, which a press ignores.
    await page.mouse.click(box.x + 0.495 * box.width, box.y + box.height - 4);
    assert.equal(await playhead(), 4950);
  });
});
