// The loupe's pixel read in Chromium, over a 4 x 4 PNG whose last column is
// pure blue and whose other pixels are (80x, 60y, 17).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startModuleHarness } from './modules.mjs';

let harness;
let page;
before(async () => {
  harness = await startModuleHarness();
  page = await harness.blankPage();
  await page.evaluate(async () => {
    const rules = await import('/src/capture/loupe/loupeRules.ts');
    const image = new Image();
    image.src = '/tests/fixtures/loupe-4x4.png';
    await image.decode();
    window.sample = (pointer, zoom) => {
      const canvas = document.createElement('canvas');
      canvas.width = rules.LOUPE_CANVAS.width;
      canvas.height = rules.LOUPE_CANVAS.height;
      const result = rules.sampleLoupe(canvas, image, pointer, { width: 1440, height: 900 }, zoom);
      const corner = Array.from(canvas.getContext('2d').getImageData(237, 0, 1, 1).data);
      return { result, corner };
    };
  });
});
after(async () => {
  await harness?.close();
});

test('reads the pixel under the pointer and fills the rest with the empty colour', async () => {
  const cases = [
    [{ x: 0, y: 0 }, 8, { color: '#000011', coordinate: { x: 0, y: 0 } }],
    [{ x: 400, y: 500 }, 8, { color: '#507811', coordinate: { x: 1, y: 2 } }],
    [{ x: 1439, y: 899 }, 16, { color: '#0000FF', coordinate: { x: 3, y: 3 } }],
    [{ x: 1439.9, y: 0 }, 4, { color: '#0000FF', coordinate: { x: 3, y: 0 } }],
  ];
  for (const [pointer, zoom, expected] of cases) {
    const { result, corner } = await page.evaluate(({ pointer, zoom }) => window.sample(pointer, zoom), { pointer, zoom });
    assert.deepEqual(result, expected, JSON.stringify(pointer));
    // At the last column the right of the canvas lies past the image.
    if (expected.coordinate.x === 3) assert.deepEqual(corner, [0x11, 0x17, 0x22, 255]);
  }
});
