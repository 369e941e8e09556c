import { boxBlur, pixelRectOf, pixelate, removeWindowBackground, spotlightDim, type Pixels } from './pixelEffects';

/** A buffer whose pixel i has red i, green 2i, blue 255 − i and alpha 255. */
function ramp(width: number, height: number): Pixels {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let i = 0; i < width * height; i += 1) data.set([i, 2 * i, 255 - i, 255], i * 4);
  return { data, width, height };
}

const reds = (p: Pixels) => Array.from({ length: p.height }, (_, y) => Array.from({ length: p.width }, (_, x) => p.data[(y * p.width + x) * 4]!));

describe('pixelate', () => {
  it('strength 1 still uses 2 × 2 blocks, each taking its middle pixel, the last blocks clamped', () => {
    const p = ramp(5, 3);
    pixelate(p, 1);
    expect(reds(p)).toEqual([
      [6, 6, 8, 8, 9],
      [6, 6, 8, 8, 9],
      [11, 11, 13, 13, 14],
    ]);
  });

  it('works inside a region only, and strength 64 makes one 64-pixel block of a 64 × 1 row', () => {
    const p = ramp(4, 4);
    pixelate(p, 2, { x: 1, y: 1, width: 2, height: 2 });
    expect(reds(p)).toEqual([
      [0, 1, 2, 3],
      [4, 10, 10, 7],
      [8, 10, 10, 11],
      [12, 13, 14, 15],
    ]);
    const row = ramp(64, 1);
    pixelate(row, 64);
    expect(new Set(reds(row)[0])).toEqual(new Set([32]));
  });
});

describe('box blur', () => {
  it('strength 1 blurs with radius 1, clamping at the row ends, rows first then columns', () => {
    const p = { data: new Uint8ClampedArray(3 * 3 * 4), width: 3, height: 3 };
    p.data.set([0, 0, 0, 255, 90, 0, 0, 255, 0, 0, 0, 255], 4 * 3);
    boxBlur(p, 1);
    // Middle row horizontally: [30, 30, 30]; then each column averages [0, 30, 0] with clamping.
    expect(reds(p)).toEqual([
      [10, 10, 10],
      [10, 10, 10],
      [10, 10, 10],
    ]);
  });

  it('leaves a flat colour and everything outside its region alone', () => {
    const p = ramp(6, 6);
    const before = Array.from(p.data);
    boxBlur(p, 16, { x: 2, y: 2, width: 1, height: 1 });
    expect(Array.from(p.data)).toEqual(before);
  });
});

describe('spotlight dim', () => {
  it('a spotlight over the whole image changes no byte', () => {
    const p = ramp(8, 8);
    const before = Array.from(p.data);
    spotlightDim(p, [{ x: 0, y: 0, width: 8, height: 8 }], 4);
    expect(Array.from(p.data)).toEqual(before);
  });

  it.each<['srgb' | 'display-p3', number]>([
    ['srgb', Math.round((200 * 0.2126 + 100 * 0.7152 + 50 * 0.0722) * 0.64)],
    ['display-p3', Math.round((200 * 0.229 + 100 * 0.692 + 50 * 0.079) * 0.64)],
  ])('far from the rects pixels become grey at 64 %% luminance in %s, alpha kept', (space, grey) => {
    const p = { data: new Uint8ClampedArray(20 * 1 * 4), width: 20, height: 1 };
    for (let i = 0; i < 20; i += 1) p.data.set([200, 100, 50, 128], i * 4);
    spotlightDim(p, [{ x: 0, y: 0, width: 2, height: 1 }], 4, space);
    expect(Array.from(p.data.slice(19 * 4))).toEqual([grey, grey, grey, 128]);
    expect(Array.from(p.data.slice(0, 4))).toEqual([200, 100, 50, 128]);
    // Inside the feather the pixel lies between the two.
    expect(p.data[3 * 4]!).toBeGreaterThan(grey);
    expect(p.data[3 * 4]!).toBeLessThan(200);
  });

  it('two overlapping spotlights take the brighter mask', () => {
    const one = ramp(16, 1);
    const two = ramp(16, 1);
    spotlightDim(one, [{ x: 0, y: 0, width: 4, height: 1 }], 8);
    spotlightDim(two, [{ x: 0, y: 0, width: 4, height: 1 }, { x: 6, y: 0, width: 1, height: 1 }], 8);
    const r1 = reds(one)[0]!;
    const r2 = reds(two)[0]!;
    expect(r2[6]).toBe(6);
    for (let x = 0; x < 16; x += 1) expect(Math.abs(r2[x]! - x)).toBeLessThanOrEqual(Math.abs(r1[x]! - x));
  });
});

describe('window background removal', () => {
  it('keeps the body and a 2-pixel rim, clearing the rest of a 6-pixel shadow ring', () => {
    const size = 32;
    const p = { data: new Uint8ClampedArray(size * size * 4), width: size, height: size };
    for (let y = 0; y < size; y += 1) {
      for (let x = 0; x < size; x += 1) {
        const body = x >= 6 && x < 26 && y >= 6 && y < 26;
        p.data.set(body ? [10, 20, 30, 255] : [40, 40, 40, 100], (y * size + x) * 4);
      }
    }
    removeWindowBackground(p);
    for (let y = 0; y < size; y += 1) {
      for (let x = 0; x < size; x += 1) {
        const kept = x >= 4 && x < 28 && y >= 4 && y < 28;
        const body = x >= 6 && x < 26 && y >= 6 && y < 26;
        const expected = body ? [10, 20, 30, 255] : kept ? [40, 40, 40, 100] : [0, 0, 0, 0];
        expect([x, y, ...p.data.slice((y * size + x) * 4, (y * size + x) * 4 + 4)]).toEqual([x, y, ...expected]);
      }
    }
  });
});

it.each([
  [{ x: 1.5, y: 0.2, width: 2, height: 1 }, { x: 1, y: 0, width: 3, height: 2 }],
  [{ x: -3, y: -3, width: 5, height: 5 }, { x: 0, y: 0, width: 2, height: 2 }],
  [{ x: 20, y: 0, width: 5, height: 5 }, null],
])('pixel rect of %j is %j', (r, expected) => {
  expect(pixelRectOf(r, 10, 10)).toEqual(expected);
});
