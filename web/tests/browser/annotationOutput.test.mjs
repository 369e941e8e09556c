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

  // Most backgrounds are drawn on one canvas; content on a canvas of its own,
  // laid on its background, is the two-canvas form they must match.
  for (const [name, bg] of [
    ['a gradient with shadow and large corners', background({ kind: 'gradient', color: '#DCE6FFFF', secondaryColor: '#EEDFFAFF', padding: 'large', cornerRadius: 'large', shadow: true })],
    ['a translucent solid colour with a dark title bar', background({ color: '#11223380', padding: 'large', cornerRadius: 'large', shadow: true, windowFrame: 'dark' })],
    ['a transparent background', background({ kind: 'transparent', padding: 'large' })],
  ]) {
    test(`one canvas matches the image composed from its own canvas: ${name}`, async () => {
      const worst = await page.evaluate(async (bg) => {
        const { flatten, doc, image, source } = window.out;
        const style = { color: '#ff315f', opacity: 0.8, strokeWidth: 0.05 };
        // Annotations across every corner and edge, where the frame cuts them.
        const annotations = [
          { id: 'a', kind: 'rectangle', rect: { x: -0.05, y: -0.05, width: 0.2, height: 0.2 }, fillColor: '#00ff00', ...style },
          { id: 'b', kind: 'rectangle', rect: { x: 0.9, y: -0.05, width: 0.2, height: 0.2 }, fillColor: '#0000ff', ...style },
          { id: 'c', kind: 'arrow', start: { x: 0.8, y: 0.8 }, end: { x: 1.05, y: 1.05 }, ...style },
          { id: 'd', kind: 'line', start: { x: -0.1, y: 1.02 }, end: { x: 0.3, y: 0.85 }, ...style },
          { id: 'e', kind: 'text', origin: { x: 0.4, y: 0.95 }, text: 'Edge', fontSize: 0.1, textLayout: 'inline', ...style },
        ];
        const input = { document: { ...doc.newDocument(image(600, 400)), annotations }, sourceUrl: source(600, 400, '#3366cc'), format: 'png', background: bg };
        const pixels = (canvas) => canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        const one = await flatten.renderOutputCanvas(input);
        const content = await flatten.renderOutputCanvas({ ...input, background: null });
        const two = flatten.composeBackground(content, bg, 'png', 'srgb');
        if (one.width !== two.width || one.height !== two.height) return Infinity;
        const a = pixels(one);
        const b = pixels(two);
        let max = 0;
        for (let i = 0; i < a.length; i++) max = Math.max(max, Math.abs(a[i] - b[i]));
        return max;
      }, bg);
      // Antialiased annotation edges may land a level or two apart where the drawing is offset.
      assert.ok(worst <= 2, `channels differ by up to ${worst}`);
    });
  }

  test('the frame shadow drawn along its edge matches one blurred in a single pass', async () => {
    const worst = await page.evaluate(async () => {
      const { flatten } = window.out;
      const { backgroundLayout } = await import('/src/settings/BackgroundSettingsControl/backgroundLayout.ts');
      const bg = { kind: 'solid', color: '#F5F7FAFF', secondaryColor: '#F5F7FAFF', angleDegrees: 0, padding: 'large', cornerRadius: 'large', shadow: true };
      const empty = document.createElement('canvas');
      empty.width = 600;
      empty.height = 400;
      const drawn = flatten.composeBackground(empty, bg, 'png', 'srgb');
      const layout = backgroundLayout(600, 400, bg);
      const whole = document.createElement('canvas');
      whole.width = drawn.width;
      whole.height = drawn.height;
      const ctx = whole.getContext('2d');
      ctx.fillStyle = bg.color;
      ctx.fillRect(0, 0, whole.width, whole.height);
      ctx.shadowColor = flatten.FRAME_SHADOW.color;
      ctx.shadowBlur = layout.shadowBlurPixels;
      ctx.shadowOffsetY = layout.shadowOffsetYPixels;
      const p = layout.paddingPixels;
      flatten.contentShape(ctx, p, p, 600, 400, layout.cornerRadiusPixels);
      ctx.fillStyle = flatten.FRAME_SHADOW.fill;
      ctx.fill();
      const a = drawn.getContext('2d').getImageData(0, 0, drawn.width, drawn.height).data;
      const b = ctx.getImageData(0, 0, whole.width, whole.height).data;
      let max = 0;
      for (let i = 0; i < a.length; i++) max = Math.max(max, Math.abs(a[i] - b[i]));
      return max;
    });
    assert.equal(worst, 0);
  });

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
