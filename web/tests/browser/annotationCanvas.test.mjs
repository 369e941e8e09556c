import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startModuleHarness } from './modules.mjs';

let harness;
let page;
before(async () => {
  harness = await startModuleHarness();
  page = await harness.blankPage();
  await page.evaluate(async () => {
    const [draw, list, doc] = await Promise.all([
      import('/src/annotations/render/draw.ts'),
      import('/src/annotations/render/renderList.ts'),
      import('/src/annotations/model/document.ts'),
    ]);
    const image = (w, h) => ({ sessionId: 's', sourcePath: '/x.png', widthPixels: w, heightPixels: h, scaleFactor: 1, target: { kind: 'region', displayId: '1', rectPoints: { x: 0, y: 0, width: w, height: h } } });
    /** Draws `annotations` over a source filled with `background`, returning the canvas. */
    window.renderDocument = ({ width, height, annotations, background = '#ffffff', crop, colorSpace = 'srgb', windowOptions }) => {
      const source = document.createElement('canvas');
      source.width = width;
      source.height = height;
      const sctx = source.getContext('2d', { colorSpace });
      sctx.fillStyle = background;
      sctx.fillRect(0, 0, width, height);
      const d = { ...doc.newDocument(image(width, height)), annotations, ...(crop ? { crop } : {}) };
      const rl = list.buildRenderList(d);
      const out = document.createElement('canvas');
      out.width = rl.width;
      out.height = rl.height;
      const ctx = out.getContext('2d', { colorSpace });
      draw.drawRenderList(ctx, source, rl, windowOptions);
      return out;
    };
    window.probe = (canvas, points, colorSpace = 'srgb') => {
      const ctx = canvas.getContext('2d', { colorSpace });
      return points.map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1, { colorSpace }).data));
    };
  });
});
after(async () => {
  await harness?.close();
});

const style = { color: '#ff0000', opacity: 1, strokeWidth: 0.02 };

describe('canvas drawing', () => {
  test('a filled rectangle inside a crop lands at its cropped position', async () => {
    const pixels = await page.evaluate(() => {
      const canvas = window.renderDocument({
        width: 200,
        height: 100,
        crop: { x: 0.5, y: 0, width: 0.5, height: 1 },
        annotations: [{ id: 'r', kind: 'rectangle', rect: { x: 0.6, y: 0.2, width: 0.2, height: 0.5 }, fillColor: '#0000ff', borderVisible: false, cornerRadius: 0, ...{ color: '#ff0000', opacity: 1, strokeWidth: 0.02 } }],
      });
      return { size: [canvas.width, canvas.height], at: window.probe(canvas, [[30, 40], [5, 40], [60, 40], [30, 90]]) };
    });
    assert.deepEqual(pixels.size, [100, 100]);
    assert.deepEqual(pixels.at, [[0, 0, 255, 255], [255, 255, 255, 255], [255, 255, 255, 255], [255, 255, 255, 255]]);
  });

  test('a dotted arrow has gaps in its shaft and solid heads', async () => {
    const { shaft, wing } = await page.evaluate((style) => {
      const canvas = window.renderDocument({
        width: 400,
        height: 100,
        annotations: [{ id: 'a', kind: 'arrow', start: { x: 0.05, y: 0.5 }, end: { x: 0.95, y: 0.5 }, strokeStyle: 'dotted', ...style, strokeWidth: 0.04 }],
      });
      // w = 4 px: dots every 12 px; the head's wings are L = 16 px long at ±π/7, so a dotted wing would show gaps.
      const shaft = window.probe(canvas, Array.from({ length: 200 }, (_, i) => [40 + i, 50])).map((p) => p[1] < 128);
      const wing = window.probe(canvas, [4, 7, 10, 13].map((d) => [Math.round(380 - d * Math.cos(Math.PI / 7)), Math.round(50 - d * Math.sin(Math.PI / 7))])).map((p) => p[1] < 128);
      return { shaft, wing };
    }, style);
    assert.ok(shaft.includes(false) && shaft.includes(true), 'the shaft alternates dashes and gaps');
    assert.deepEqual(wing, [true, true, true, true]);
  });

  test('a spotlight keeps its rect and greys the rest at 64 % luminance', async () => {
    const [inside, outside] = await page.evaluate(() => {
      const canvas = window.renderDocument({
        width: 300,
        height: 300,
        background: '#ff0000',
        annotations: [{ id: 'h', kind: 'highlight', mode: 'spotlight', rect: { x: 0.2, y: 0.2, width: 0.3, height: 0.3 }, color: '#ff315f', opacity: 1 }],
      });
      return window.probe(canvas, [[100, 100], [280, 280]]);
    });
    const grey = Math.round(255 * 0.2126 * 0.64);
    assert.deepEqual(inside, [255, 0, 0, 255]);
    assert.deepEqual(outside, [grey, grey, grey, 255]);
  });

  test('a brush stroke pixelates only the pixels under the brush', async () => {
    const result = await page.evaluate(async () => {
      const { pixelate } = await import('/src/annotations/render/pixelEffects.ts');
      // A source where every pixel differs, so pixelation is visible anywhere.
      const source = document.createElement('canvas');
      source.width = 100;
      source.height = 100;
      const sctx = source.getContext('2d');
      const img = sctx.createImageData(100, 100);
      for (let i = 0; i < 100 * 100; i += 1) img.data.set([i % 256, (i * 7) % 256, (i * 13) % 256, 255], i * 4);
      sctx.putImageData(img, 0, 0);
      const draw = await import('/src/annotations/render/draw.ts');
      const out = document.createElement('canvas');
      out.width = 100;
      out.height = 100;
      const ctx = out.getContext('2d');
      draw.drawRenderList(ctx, source, {
        width: 100,
        height: 100,
        sourceRect: { x: 0, y: 0, width: 100, height: 100 },
        primitives: [{ hdrGain: 1, kind: 'mosaicStroke', points: [{ x: 20, y: 50 }, { x: 80, y: 50 }], diameter: 20, strength: 10 }],
      });
      const box = sctx.getImageData(10, 40, 80, 20);
      pixelate(box, 10);
      const under = Array.from(ctx.getImageData(50, 50, 1, 1).data);
      const expectedUnder = Array.from(box.data.slice(((50 - 40) * 80 + (50 - 10)) * 4, ((50 - 40) * 80 + (50 - 10)) * 4 + 4));
      const corner = Array.from(ctx.getImageData(10, 40, 1, 1).data);
      const sourceCorner = Array.from(sctx.getImageData(10, 40, 1, 1).data);
      const away = Array.from(ctx.getImageData(50, 10, 1, 1).data);
      const sourceAway = Array.from(sctx.getImageData(50, 10, 1, 1).data);
      return { under, expectedUnder, corner, sourceCorner, away, sourceAway };
    });
    assert.deepEqual(result.under, result.expectedUnder);
    // The box corner lies outside the round brush and keeps its source pixel.
    assert.deepEqual(result.corner, result.sourceCorner);
    assert.deepEqual(result.away, result.sourceAway);
  });

  test('window-background removal clears the shadow but keeps the body and its rim', async () => {
    const [body, rim, shadow] = await page.evaluate(async () => {
      const draw = await import('/src/annotations/render/draw.ts');
      const source = document.createElement('canvas');
      source.width = 40;
      source.height = 40;
      const s = source.getContext('2d');
      s.fillStyle = 'rgba(0, 0, 0, 0.4)';
      s.fillRect(0, 0, 40, 40);
      s.clearRect(10, 10, 20, 20);
      s.fillStyle = '#00ff00';
      s.fillRect(10, 10, 20, 20);
      const out = document.createElement('canvas');
      out.width = 40;
      out.height = 40;
      const list = { width: 40, height: 40, sourceRect: { x: 0, y: 0, width: 40, height: 40 }, primitives: [] };
      draw.drawRenderList(out.getContext('2d'), source, list, { removeBackground: true, keepShadow: false });
      return window.probe(out, [[20, 20], [8, 20], [3, 3]]);
    });
    assert.deepEqual(body, [0, 255, 0, 255]);
    assert.equal(rim[3], 102);
    assert.deepEqual(shadow, [0, 0, 0, 0]);
  });

  test('a window capture on the original background is drawn over white', async () => {
    const [pixel] = await page.evaluate(() =>
      window.probe(window.renderDocument({ width: 10, height: 10, background: 'rgba(0, 0, 0, 0)', annotations: [], windowOptions: { removeBackground: false, keepShadow: false } }), [[5, 5]]),
    );
    assert.deepEqual(pixel, [255, 255, 255, 255]);
  });

  test('a Display P3 colour reads back with its own components on a display-p3 canvas', async () => {
    const [pixel] = await page.evaluate(() => {
      const canvas = window.renderDocument({
        width: 20,
        height: 20,
        colorSpace: 'display-p3',
        annotations: [{ id: 'r', kind: 'rectangle', rect: { x: 0, y: 0, width: 1, height: 1 }, fillColor: '#ff315f', colorSpace: 'display-p3', borderVisible: false, color: '#ff315f', opacity: 1, strokeWidth: 0 }],
      });
      return window.probe(canvas, [[10, 10]], 'display-p3');
    });
    assert.deepEqual(pixel, [255, 49, 95, 255]);
  });

  test('a step number label is drawn in white inside its circle', async () => {
    const [centre, edge] = await page.evaluate(() => {
      const canvas = window.renderDocument({
        width: 200,
        height: 200,
        annotations: [{ id: 'n', kind: 'number', center: { x: 0.5, y: 0.5 }, value: 1, color: '#0000ff', opacity: 1, strokeWidth: 0.1 }],
      });
      const ctx = canvas.getContext('2d');
      const data = ctx.getImageData(80, 80, 40, 40).data;
      let white = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i] > 200 && data[i + 1] > 200 && data[i + 2] > 200) white += 1;
      return [white, window.probe(canvas, [[100, 82]])[0]];
    });
    assert.ok(centre > 20, `the label paints white pixels (${centre})`);
    assert.deepEqual(edge, [0, 0, 255, 255]);
  });
});

describe('QR codes', () => {
  test('a 62-byte payload drawn at 4 px per module reads back with zbarimg', async () => {
    const text = 'x'.repeat(62);
    const dataUrl = await page.evaluate(async (text) => {
      const { qrMatrix } = await import('/src/annotations/qr/qrMatrix.ts');
      const draw = await import('/src/annotations/render/draw.ts');
      const side = qrMatrix(text).length * 4;
      const canvas = document.createElement('canvas');
      canvas.width = side;
      canvas.height = side;
      draw.drawPrimitive(canvas.getContext('2d'), { hdrGain: 1, kind: 'qr', origin: { x: 0, y: 0 }, size: side, data: text });
      return canvas.toDataURL('image/png');
    }, text);
    const dir = await mkdtemp(path.join(tmpdir(), 'velmora-qr-'));
    try {
      const file = path.join(dir, 'code.png');
      await writeFile(file, Buffer.from(dataUrl.split(',')[1], 'base64'));
      let decoded;
      try {
        decoded = execFileSync('zbarimg', ['--raw', '-q', file], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
      } catch (error) {
        if (error.code === 'ENOENT') throw new Error('zbarimg is missing: install the zbar-tools package');
        throw error;
      }
      assert.equal(decoded.trim(), text);
    } finally {
      await rm(dir, { recursive: true, force: true });
    }
  });
});
