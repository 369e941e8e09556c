import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startModuleHarness } from './modules.mjs';

let harness;
let page;
let dir;
before(async () => {
  harness = await startModuleHarness();
  page = await harness.blankPage();
  dir = await mkdtemp(path.join(tmpdir(), 'velmora-output-'));
  await page.evaluate(async () => {
    const [flatten, doc, hdr] = await Promise.all([import('/src/annotations/output/flatten.ts'), import('/src/annotations/model/document.ts'), import('/src/annotations/hdr/hdrOutput.ts')]);
    const image = (w, h, colorSpace) => ({ sessionId: 's', sourcePath: '/x.png', widthPixels: w, heightPixels: h, scaleFactor: 1, ...(colorSpace ? { colorSpace } : {}), target: { kind: 'region', displayId: '1', rectPoints: { x: 0, y: 0, width: w, height: h } } });
    const source = (w, h, colour) => {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      const ctx = c.getContext('2d');
      ctx.fillStyle = colour;
      ctx.fillRect(0, 0, w, h);
      return c.toDataURL('image/png');
    };
    const probe = async (bytes, points) => {
      const bitmap = await createImageBitmap(new Blob([bytes]));
      const c = document.createElement('canvas');
      c.width = bitmap.width;
      c.height = bitmap.height;
      const ctx = c.getContext('2d');
      ctx.drawImage(bitmap, 0, 0);
      return { size: [bitmap.width, bitmap.height], at: points.map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data)) };
    };
    window.out = { flatten, doc, hdr, image, source, probe };
  });
});
after(async () => {
  await harness?.close();
  await rm(dir, { recursive: true, force: true });
});

const background = (changes) => ({ kind: 'solid', color: '#F5F7FAFF', secondaryColor: '#DCEBFFFF', angleDegrees: 135, padding: 'none', cornerRadius: 'none', shadow: false, ...changes });
const near = (actual, expected, tolerance = 3) => actual.slice(0, 3).every((v, i) => Math.abs(v - expected[i]) <= tolerance);

describe('flattened output', () => {
  test('an sRGB PNG carries sRGB as the chunk right after IHDR (pngcheck)', async () => {
    const base64 = await page.evaluate(async () => {
      const { flatten, doc, image, source } = window.out;
      const bytes = await flatten.flatten({ document: doc.newDocument(image(64, 48)), sourceUrl: source(64, 48, '#336699'), format: 'png', background: null });
      return btoa(String.fromCharCode(...bytes));
    });
    const file = path.join(dir, 'out.png');
    await writeFile(file, Buffer.from(base64, 'base64'));
    const report = execFileSync('pngcheck', ['-v', file], { encoding: 'utf8' });
    const chunks = [...report.matchAll(/chunk (\w{4}) at offset/g)].map((m) => m[1]);
    assert.deepEqual(chunks.slice(0, 2), ['IHDR', 'sRGB']);
  });

  for (const [name, bg, points] of [
    ['a solid background around the image', background({ padding: 'small' }), [[0, 0, [0xf5, 0xf7, 0xfa]], [50, 50, [255, 0, 0]]]],
    ['a gradient from the first colour to the second', background({ kind: 'gradient', color: '#000000FF', secondaryColor: '#FFFFFFFF', angleDegrees: 90, padding: 'large' }), [[0, 60, [0, 0, 0]], [147, 60, [255, 255, 255]]]],
    ['a light title bar with its first window button', background({ padding: 'small', windowFrame: 'light' }), [[60, 10, [0xec, 0xed, 0xef]], [8 + Math.round(14 * 0.16 * 2.5), 8 + 7, [0xff, 0x5f, 0x57]]]],
  ]) {
    test(`composition: ${name}`, async () => {
      const result = await page.evaluate(
        async ({ bg, points }) => {
          const { flatten, doc, image, source, probe } = window.out;
          const bytes = await flatten.flatten({ document: doc.newDocument(image(100, 100)), sourceUrl: source(100, 100, '#ff0000'), format: 'png', background: bg });
          return probe(bytes, points.map(([x, y]) => [x, y]));
        },
        { bg, points },
      );
      points.forEach(([x, y, expected], i) => assert.ok(near(result.at[i], expected, 8), `(${x}, ${y}) is ${result.at[i]}, not ${expected}`));
    });
  }

  test('a Display P3 image is refused where the canvas cannot draw in Display P3', async () => {
    const message = await page.evaluate(async () => {
      const { flatten, doc, image, source } = window.out;
      const original = HTMLCanvasElement.prototype.getContext;
      // An engine without P3 canvases hands back an sRGB context for any request.
      HTMLCanvasElement.prototype.getContext = function (kind, options) {
        const ctx = original.call(this, kind, { ...options, colorSpace: 'srgb' });
        return ctx;
      };
      try {
        await flatten.flatten({ document: doc.newDocument(image(20, 20, 'display-p3')), sourceUrl: source(20, 20, '#ff0000'), format: 'png', background: null });
        return 'rendered';
      } catch (error) {
        return error.message;
      } finally {
        HTMLCanvasElement.prototype.getContext = original;
      }
    });
    assert.equal(message, 'The screenshot renderer is unavailable.');
  });
});

describe('HDR gain mask', () => {
  test('a bright arrow covered by a later plain rectangle is bright only where it shows', async () => {
    const levels = await page.evaluate(() => {
      const { doc, image, hdr } = window.out;
      const style = { color: '#ff0000', opacity: 1, strokeWidth: 0.05 };
      const d = {
        ...doc.newDocument(image(200, 100)),
        annotations: [
          { id: 'a', kind: 'line', start: { x: 0.1, y: 0.5 }, end: { x: 0.9, y: 0.5 }, hdrGain: 4, ...style },
          { id: 'r', kind: 'rectangle', rect: { x: 0.5, y: 0.3, width: 0.3, height: 0.4 }, fillColor: '#00ff00', borderVisible: false, cornerRadius: 0, hdrGain: 1, ...style },
        ],
      };
      const mask = hdr.gainMask(d, null);
      const ctx = mask.getContext('2d');
      return [[40, 50], [130, 50], [40, 10]].map(([x, y]) => ctx.getImageData(x, y, 1, 1).data[0]);
    });
    assert.deepEqual(levels, [255, 0, 0]);
  });

  test('the mask leaves background, padding and title bar at gain 1', async () => {
    const levels = await page.evaluate(() => {
      const { doc, image, hdr } = window.out;
      const d = { ...doc.newDocument(image(100, 100)), annotations: [{ id: 'h', kind: 'highlight', mode: 'spotlight', rect: { x: 0, y: 0, width: 1, height: 1 }, color: '#ffffff', opacity: 1, hdrGain: 2.5 }] };
      const mask = hdr.gainMask(d, { kind: 'solid', color: '#FFFFFFFF', secondaryColor: '#FFFFFFFF', angleDegrees: 0, padding: 'small', cornerRadius: 'none', shadow: false, windowFrame: 'dark' });
      const ctx = mask.getContext('2d');
      return { size: [mask.width, mask.height], at: [[2, 2], [50, 12], [50, 60]].map(([x, y]) => ctx.getImageData(x, y, 1, 1).data[0]) };
    });
    assert.deepEqual(levels.size, [116, 130]);
    assert.deepEqual(levels.at, [0, 0, Math.round((1.5 / 3) * 255)]);
  });
});
