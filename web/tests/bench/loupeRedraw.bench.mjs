// Speed of one loupe redraw (draw the magnified window, read the centre pixel)
// over a decoded 3840 x 2160 frame, in headless Chromium. The desktop shell's
// engine is WebKitGTK; this is the nearest engine the web tests have.
// A benchmark, not a test: it reports the median and never fails on time.
//   node tests/bench/loupeRedraw.bench.mjs
import { startModuleHarness } from '../browser/modules.mjs';

const harness = await startModuleHarness();
try {
  const page = await harness.blankPage();
  const result = await page.evaluate(async () => {
    const rules = await import('/src/capture/loupe/loupeRules.ts');
    const W = 3840;
    const H = 2160;
    const source = document.createElement('canvas');
    source.width = W;
    source.height = H;
    const sctx = source.getContext('2d');
    const gradient = sctx.createLinearGradient(0, 0, W, H);
    gradient.addColorStop(0, '#336699');
    gradient.addColorStop(1, '#ffcc00');
    sctx.fillStyle = gradient;
    sctx.fillRect(0, 0, W, H);
    const blob = await new Promise((resolve) => source.toBlob(resolve, 'image/png'));
    const image = new Image();
    image.src = URL.createObjectURL(blob);
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = rules.LOUPE_CANVAS.width;
    canvas.height = rules.LOUPE_CANVAS.height;
    const frame = { width: 1920, height: 1080 };
    const samples = [];
    for (let i = 0; i < 420; i += 1) {
      const pointer = { x: (i * 37) % 1920, y: (i * 23) % 1080 };
      const start = performance.now();
      rules.sampleLoupe(canvas, image, pointer, frame, 8);
      if (i >= 20) samples.push(performance.now() - start);
    }
    samples.sort((a, b) => a - b);
    return { median: samples[Math.floor(samples.length / 2)], p95: samples[Math.floor(samples.length * 0.95)] };
  });
  console.log(
    `loupe redraw over a 3840x2160 frame (Chromium): median ${result.median.toFixed(3)} ms, p95 ${result.p95.toFixed(3)} ms (target ≤ 2 ms median in WebKitGTK)`,
  );
} finally {
  await harness.close();
}
