// Speed of one stitcher step on a 480 x 680 analysis frame in headless
// Chromium: the first movement (a full search) and a steady scroll (searched
// around the previous movement). A benchmark, not a test: it reports medians
// and never fails on time; on a loaded machine the numbers say little.
//   node tests/bench/stitchFrame.bench.mjs
import { startModuleHarness } from '../browser/modules.mjs';

const harness = await startModuleHarness();
try {
  const page = await harness.blankPage();
  const results = await page.evaluate(async () => {
    const { stitchFrame, emptyStitchState } = await import('/src/capture/ScrollCaptureApp/stitchFrame.ts');
    const W = 480;
    const H = 680;
    const ROWS = 8000;
    const pageBytes = new Uint8ClampedArray(W * ROWS * 4);
    let s = 3;
    for (let by = 0; by < ROWS; by += 3) {
      for (let bx = 0; bx < W; bx += 4) {
        s = (Math.imul(s, 1103515245) + 12345) >>> 0;
        for (let y = by; y < Math.min(ROWS, by + 3); y += 1)
          for (let x = bx; x < bx + 4; x += 1) pageBytes.set([s >>> 24, (s >>> 16) & 255, (s >>> 8) & 255, 255], (y * W + x) * 4);
      }
    }
    const frame = (top) => ({ width: W, height: H, data: pageBytes.slice(top * W * 4, (top + H) * W * 4) });
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const first = [];
    const steady = [];
    for (let run = 0; run < 9; run += 1) {
      let state = emptyStitchState();
      state = stitchFrame(state, frame(0), W, H, 16000, null).state;
      let t = performance.now();
      state = stitchFrame(state, frame(60), W, H, 16000, null).state;
      first.push(performance.now() - t);
      for (let step = 2; step < 12; step += 1) {
        const next = frame(step * 60);
        t = performance.now();
        state = stitchFrame(state, next, W, H, 16000, null).state;
        steady.push(performance.now() - t);
      }
    }
    return { first: median(first), steady: median(steady) };
  });
  console.log(`stitchFrame 480x680 first movement: median ${results.first.toFixed(2)} ms`);
  console.log(`stitchFrame 480x680 steady scroll:  median ${results.steady.toFixed(2)} ms (target 8 ms)`);
} finally {
  await harness.close();
}
