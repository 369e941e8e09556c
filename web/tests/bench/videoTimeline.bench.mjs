// Speed of the video editor's timeline in headless Chromium over the mocked
// bridge: one edit of a 200-clip project to the re-rendered timeline, and the
// filmstrip of a 23,040 px track (240 tiles) decoded from the test recording
// (320 × 180 WebM; a 1080p recording decodes slower). A benchmark, not a test:
// it reports medians and never fails.
//   node tests/bench/videoTimeline.bench.mjs
import { startModuleHarness } from '../browser/modules.mjs';

const RUNS = 15;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const SESSION = '2f1c9a7e-5b3d-4c8e-9f10-1a2b3c4d5e6f';

function project(clipCount, durationMs) {
  const length = Math.floor(durationMs / clipCount);
  return {
    schemaVersion: 2, revision: 0,
    source: { sessionId: SESSION, path: `/data/recordings/${SESSION}/recording.mp4`, durationMs, widthPixels: 320, heightPixels: 180, audioTracks: [{ sourceTrackIndex: 1, role: 'system' }], codec: 'h264', camera: null },
    clips: Array.from({ length: clipCount }, (_, i) => ({ id: `c${i}`, sourceStartMs: i * length, sourceEndMs: i * length + length - 10, rate: 1, volume: 1, mutedRoles: [] })),
    crop: { x: 0, y: 0, width: 1, height: 1 }, overlays: [], coverFrameMs: null, camera: null, narrationAudio: null,
  };
}

const harness = await startModuleHarness();
try {
  const page = await harness.blankPage();
  const mount = (p) => page.evaluate(async (p) => {
    const { mountVideoEditor } = await import('/tests/browser/mountVideoEditor.tsx');
    await mountVideoEditor({ project: p });
  }, p);

  await page.setViewportSize({ width: 1280, height: 720 });
  await mount(project(200, 1_000_000));
  await page.locator('.vt-clip').nth(199).waitFor();
  const edits = [];
  for (let run = 0; run < RUNS; run += 1) {
    edits.push(await page.evaluate((expected) => new Promise((done) => {
      const edge = document.querySelector('[data-trim-edge="start"]');
      const started = performance.now();
      edge.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
      const step = () => {
        const elapsed = performance.now() - started;
        if (Number(document.querySelector('main').dataset.revision) === expected) done(elapsed);
        else if (elapsed > 5000) done(Number.NaN);
        else requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    }), run + 1));
  }

  await page.setViewportSize({ width: 240 * 96 + 32, height: 400 });
  const decodeStarted = Date.now();
  await mount(project(1, 10_000));
  await page.waitForFunction(() => document.querySelectorAll('img.vt-tile').length === 240, null, { timeout: 120_000, polling: 50 });
  const decodeMs = Date.now() - decodeStarted;

  console.log(`edit of a 200-clip project to the next rendered frame: median ${median(edits).toFixed(1)} ms (target 16 ms)`);
  console.log(`240 filmstrip thumbnails decoded: ${decodeMs} ms (target 8,000 ms)`);
} finally {
  await harness.close();
}
