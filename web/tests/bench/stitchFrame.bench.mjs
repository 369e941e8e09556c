// Speed of one stitcher step on a 480 x 680 analysis frame in headless
// Chromium: first movements (no prediction) of a small move and of one wheel
// click, a frame that did not move but is not byte-identical (a caret blinked),
// and a steady scroll (searched around the previous movement). A benchmark, not
// a test: it reports medians and never fails on time; on a loaded machine the
// numbers say little.
//   node tests/bench/stitchFrame.bench.mjs [module path]
// The module path (default the stitcher in src) lets an earlier copy of the
// stitcher, put under web/, be measured in the same run.
import { startModuleHarness } from '../browser/modules.mjs';

const modulePath = process.argv[2] ?? '/src/capture/ScrollCaptureApp/stitchFrame.ts';
const harness = await startModuleHarness();
try {
  const page = await harness.blankPage();
  const results = await page.evaluate(async (path) => {
    const { stitchFrame, emptyStitchState } = await import(path);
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
    // The frame at `top` with a 2 x 16 caret drawn in, as a text view blinks it.
    const blinked = (top) => {
      const f = frame(top);
      for (let y = 300; y < 316; y += 1) for (let x = 200; x < 202; x += 1) f.data.set([0, 0, 0, 255], (y * W + x) * 4);
      return f;
    };
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const timed = (action) => {
      const t = performance.now();
      const result = action();
      return [performance.now() - t, result];
    };
    const start = () => stitchFrame(emptyStitchState(), frame(0), W, H, 16000, null).state;
    const first = (rows) => timed(() => stitchFrame(start(), frame(rows), W, H, 16000, null))[0];
    const small = [];
    const click = [];
    const still = [];
    const steady = [];
    for (let run = 0; run < 9; run += 1) {
      small.push(first(60));
      click.push(first(86));
      let state = stitchFrame(start(), frame(60), W, H, 16000, null).state;
      still.push(timed(() => stitchFrame(state, blinked(60), W, H, 16000, null))[0]);
      for (let step = 2; step < 12; step += 1) {
        const next = frame(step * 60);
        const [ms, result] = timed(() => stitchFrame(state, next, W, H, 16000, null));
        steady.push(ms);
        state = result.state;
      }
    }
    return { small: median(small), click: median(click), still: median(still), steady: median(steady) };
  }, modulePath);
  console.log(`stitchFrame 480x680 first movement of 60 rows:  median ${results.small.toFixed(2)} ms`);
  console.log(`stitchFrame 480x680 first movement of 86 rows:  median ${results.click.toFixed(2)} ms`);
  console.log(`stitchFrame 480x680 unmoved frame, caret blink: median ${results.still.toFixed(2)} ms`);
  console.log(`stitchFrame 480x680 steady scroll:              median ${results.steady.toFixed(2)} ms (target 8 ms)`);
} finally {
  await harness.close();
}
