// Speed of the pixel effects and of plain annotation drawing in headless
// Chromium, with ImageMagick's blur of the same image beside the box blur.
// A benchmark, not a test: it reports medians and never fails on time; on a
// loaded machine the numbers say little.
//   node tests/bench/annotationPixels.bench.mjs
import { execFileSync } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { startModuleHarness } from '../browser/modules.mjs';

const RUNS = 9;
// Debian's ImageMagick, by its own path: a `convert` earlier on PATH may be something else.
const MAGICK = process.env.VELMORA_CONVERT ?? '/usr/bin/convert';
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const harness = await startModuleHarness();
const dir = await mkdtemp(path.join(tmpdir(), 'velmora-bench-'));
try {
  const page = await harness.blankPage();
  const results = await page.evaluate(async (runs) => {
    const effects = await import('/src/annotations/render/pixelEffects.ts');
    const draw = await import('/src/annotations/render/draw.ts');
    const list = await import('/src/annotations/render/renderList.ts');
    const doc = await import('/src/annotations/model/document.ts');
    const WARM_UP = 4;
    const W = 3840;
    const H = 2160;
    const base = new ImageData(W, H);
    for (let i = 0; i < W * H; i += 1) base.data.set([(i * 31) % 256, (i * 17) % 256, (i * 7) % 256, 255], i * 4);
    const time = (fn) => {
      const samples = [];
      // The first rounds run while the engine is still compiling the loops.
      for (let r = 0; r < WARM_UP; r += 1) fn(new ImageData(new Uint8ClampedArray(base.data), W, H));
      for (let r = 0; r < runs; r += 1) {
        const pixels = new ImageData(new Uint8ClampedArray(base.data), W, H);
        const t0 = performance.now();
        fn(pixels);
        samples.push(performance.now() - t0);
      }
      return samples.sort((a, b) => a - b)[Math.floor(runs / 2)];
    };
    const canvas = new OffscreenCanvas(W, H);
    canvas.getContext('2d').putImageData(base, 0, 0);
    const png = await canvas.convertToBlob({ type: 'image/png' });
    const pngBytes = Array.from(new Uint8Array(await png.arrayBuffer()));

    const image = { sessionId: 's', sourcePath: '/x.png', widthPixels: 1920, heightPixels: 1080, scaleFactor: 1, target: { kind: 'region', displayId: '1', rectPoints: { x: 0, y: 0, width: 1920, height: 1080 } } };
    const style = { color: '#ff315f', opacity: 1, strokeWidth: 0.006 };
    const kinds = [
      (i, x, y) => ({ id: `a${i}`, kind: 'arrow', start: { x, y }, end: { x: x + 0.05, y: y + 0.03 }, ...style }),
      (i, x, y) => ({ id: `a${i}`, kind: 'rectangle', rect: { x, y, width: 0.05, height: 0.04 }, ...style }),
      (i, x, y) => ({ id: `a${i}`, kind: 'ellipse', rect: { x, y, width: 0.05, height: 0.04 }, fillColor: '#22c7f2', ...style }),
      (i, x, y) => ({ id: `a${i}`, kind: 'pen', points: Array.from({ length: 20 }, (_, k) => ({ x: x + k * 0.002, y: y + (k % 3) * 0.002 })), ...style }),
      (i, x, y) => ({ id: `a${i}`, kind: 'text', origin: { x, y }, text: 'Annotation', fontSize: 0.02, textLayout: 'inline', ...style }),
      (i, x, y) => ({ id: `a${i}`, kind: 'number', center: { x: x + 0.02, y: y + 0.02 }, value: i, ...style, strokeWidth: 0.025 }),
      (i, x, y) => ({ id: `a${i}`, kind: 'measurement', start: { x, y }, end: { x: x + 0.05, y }, ...style }),
      (i, x, y) => ({ id: `a${i}`, kind: 'tag', anchor: { x, y: y + 0.02 }, direction: 'right', text: 'Tag', fontSize: 0.02, textLayout: 'inline', color: '#22c7f2', opacity: 1 }),
    ];
    const annotations = Array.from({ length: 200 }, (_, i) => kinds[i % kinds.length](i, (i % 15) * 0.06 + 0.01, Math.floor(i / 15) * 0.07 + 0.01));
    const rl = list.buildRenderList({ ...doc.newDocument(image), annotations });
    const source = new OffscreenCanvas(1920, 1080);
    source.getContext('2d').fillRect(0, 0, 1920, 1080);
    const out = new OffscreenCanvas(1920, 1080);
    const octx = out.getContext('2d');
    const drawSamples = [];
    for (let r = 0; r < WARM_UP; r += 1) draw.drawRenderList(octx, source, rl);
    for (let r = 0; r < runs; r += 1) {
      const t0 = performance.now();
      draw.drawRenderList(octx, source, rl);
      octx.getImageData(0, 0, 1, 1);
      drawSamples.push(performance.now() - t0);
    }

    return {
      blur16: time((p) => effects.boxBlur(p, 16)),
      pixelate12: time((p) => effects.pixelate(p, 12)),
      spotlight: time((p) => effects.spotlightDim(p, [{ x: 800, y: 400, width: 1200, height: 800 }], 26)),
      draw200: drawSamples.sort((a, b) => a - b)[Math.floor(runs / 2)],
      pngBytes,
    };
  }, RUNS);

  const file = path.join(dir, 'region.png');
  await writeFile(file, Buffer.from(results.pngBytes));
  const magick = [];
  for (let r = 0; r < RUNS; r += 1) {
    const t0 = performance.now();
    execFileSync(MAGICK, [file, '-blur', '0x8', path.join(dir, 'blurred.png')], { stdio: 'ignore' });
    magick.push(performance.now() - t0);
  }

  const rows = [
    ['box blur, strength 16, 3840 × 2160', results.blur16, 150],
    ['ImageMagick convert -blur 0x8 (with PNG decode and encode)', median(magick), null],
    ['pixelation, strength 12, 3840 × 2160', results.pixelate12, 40],
    ['spotlight dim, 3840 × 2160', results.spotlight, 80],
    ['200 annotations without pixel effects, 1920 × 1080', results.draw200, 30],
  ];
  for (const [name, ms, budget] of rows) console.log(`${name.padEnd(62)} ${ms.toFixed(1).padStart(8)} ms${budget ? `  (budget ${budget} ms)` : ''}`);
} finally {
  await harness.close();
  await rm(dir, { recursive: true, force: true });
}
