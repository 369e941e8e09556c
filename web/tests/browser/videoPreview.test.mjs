import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startModuleHarness, waitUntil } from './modules.mjs';
import { VIDEO_SESSION, videoProject } from './videoProject.mjs';

let harness;
let page;

const SESSION = VIDEO_SESSION;
const project = videoProject;

async function mount(options) {
  await page.setViewportSize({ width: 1000, height: 700 });
  await page.evaluate(async (options) => {
    const { mountVideoEditor } = await import('/tests/browser/mountVideoEditor.tsx');
    await mountVideoEditor(options);
  }, options);
  await page.getByRole('button', { name: 'Play preview' }).waitFor();
}

const until = (check, what) => waitUntil(page, check, what);
const playhead = () => page.getByRole('slider', { name: 'Video playhead' }).evaluate((el) => Number(el.getAttribute('aria-valuenow')));

before(async () => {
  harness = await startModuleHarness();
  page = await harness.blankPage();
});
after(async () => {
  await harness?.close();
});

describe('video editor preview', () => {
  test('a redaction under a plain 2x zoom moves with the content it hides', async () => {
    await mount({
      project: project({
        overlays: [
          { kind: 'zoom', id: 'z', startMs: 0, endMs: 2000, center: { x: 0.5, y: 0.5 }, scale: 2, followCursor: false },
          { kind: 'redaction', id: 'r', startMs: 0, endMs: 2000, mode: 'solid', rect: { x: 0.4, y: 0.4, width: 0.2, height: 0.2 }, strength: 10, color: '#FF0000', tracking: null },
        ],
      }),
    });
    // Frame steps to 1 s: past the ramp, at full strength.
    await page.getByRole('slider', { name: 'Video playhead' }).focus();
    while ((await playhead()) < 1000) await page.keyboard.press('ArrowRight');
    const [content, red] = await Promise.all([
      page.getByTestId('preview-content').boundingBox(),
      page.getByTestId('preview-redaction').boundingBox(),
    ]);
    const left = (red.x - content.x) / content.width;
    const right = (red.x + red.width - content.x) / content.width;
    const top = (red.y - content.y) / content.height;
    const bottom = (red.y + red.height - content.y) / content.height;
    for (const [value, expected] of [[left, 0.3], [right, 0.7], [top, 0.3], [bottom, 0.7]]) assert.ok(Math.abs(value - expected) < 0.01, `${value} ≈ ${expected}`);
  });

  test('Space plays across a cut without showing a frame from the cut passage', async () => {
    await mount({ project: project({ clips: [{ id: 'a', sourceStartMs: 0, sourceEndMs: 2000 }, { id: 'b', sourceStartMs: 4000, sourceEndMs: 6000 }] }) });
    await page.evaluate(() => {
      const video = document.querySelector('video');
      window.__mediaTimes = [];
      const sample = () => {
        window.__mediaTimes.push(video.currentTime * 1000);
        video.requestVideoFrameCallback(sample);
      };
      video.requestVideoFrameCallback(sample);
    });
    await until(() => page.getByRole('button', { name: 'Play preview' }).isEnabled(), 'media ready');
    await page.evaluate(() => document.body.focus());
    await page.keyboard.press('Space');
    await page.getByRole('button', { name: 'Pause preview' }).waitFor();
    await until(async () => (await playhead()) >= 2300, 'playback past the cut');
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'Play preview' }).waitFor();
    const times = await page.evaluate(() => window.__mediaTimes);
    // A presented frame may be the one just past the clip end; never one deep in the cut.
    const inCut = times.filter((t) => t > 2100 && t < 4000);
    assert.deepEqual(inCut, []);
    assert.ok(times.some((t) => t >= 4000), 'the second clip played');
  });
});
