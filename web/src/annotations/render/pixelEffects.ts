/**
 * Pixel effects on RGBA buffers shaped like `ImageData`. They run on plain
 * arrays so they behave the same on every engine and can be tested without
 * a canvas.
 */

export type Pixels = { data: Uint8ClampedArray; width: number; height: number };
export type PixelRect = { x: number; y: number; width: number; height: number };

const clampInt = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** Whole-pixel rect from floor of the start to ceil of the end, clipped to the buffer. */
export function pixelRectOf(r: PixelRect, width: number, height: number): PixelRect | null {
  const x0 = clampInt(Math.floor(r.x), 0, width);
  const y0 = clampInt(Math.floor(r.y), 0, height);
  const x1 = clampInt(Math.ceil(r.x + r.width), 0, width);
  const y1 = clampInt(Math.ceil(r.y + r.height), 0, height);
  return x1 > x0 && y1 > y0 ? { x: x0, y: y0, width: x1 - x0, height: y1 - y0 } : null;
}

const whole = (p: Pixels): PixelRect => ({ x: 0, y: 0, width: p.width, height: p.height });

/** Blocks of clamp(round(s), 2, 64) pixels, each taking the colour of its middle pixel. */
export function pixelate(p: Pixels, strength: number, region: PixelRect = whole(p)): void {
  const b = clampInt(Math.round(strength), 2, 64);
  const { data, width } = p;
  const half = Math.floor(b / 2);
  for (let by = 0; by < region.height; by += b) {
    const sy = region.y + Math.min(region.height - 1, by + half);
    for (let bx = 0; bx < region.width; bx += b) {
      const s = (sy * width + region.x + Math.min(region.width - 1, bx + half)) * 4;
      const r = data[s]!;
      const g = data[s + 1]!;
      const bl = data[s + 2]!;
      const a = data[s + 3]!;
      const yEnd = Math.min(region.height, by + b);
      const xEnd = Math.min(region.width, bx + b);
      for (let y = by; y < yEnd; y += 1) {
        let i = ((region.y + y) * width + region.x + bx) * 4;
        for (let x = bx; x < xEnd; x += 1, i += 4) {
          data[i] = r;
          data[i + 1] = g;
          data[i + 2] = bl;
          data[i + 3] = a;
        }
      }
    }
  }
}

/**
 * Box blur of radius q = clamp(round(s / 2), 1, 32): each row into a buffer,
 * then each column of the buffer back, with samples beyond an end taking the
 * end's value. Running sums keep it linear in the region size whatever q is.
 */
export function boxBlur(p: Pixels, strength: number, region: PixelRect = whole(p)): void {
  const q = clampInt(Math.round(strength / 2), 1, 32);
  const window = 2 * q + 1;
  const { data, width } = p;
  const w = region.width;
  const h = region.height;
  const temp = new Uint8ClampedArray(w * h * 4);
  const last = w - 1;
  for (let y = 0; y < h; y += 1) {
    const row = ((region.y + y) * width + region.x) * 4;
    const out = y * w * 4;
    for (let c = 0; c < 4; c += 1) {
      let sum = 0;
      for (let k = -q; k <= q; k += 1) sum += data[row + clampInt(k, 0, last) * 4 + c]!;
      for (let x = 0; x < w; x += 1) {
        temp[out + x * 4 + c] = Math.round(sum / window);
        const enter = x + q + 1 > last ? last : x + q + 1;
        const leave = x - q < 0 ? 0 : x - q;
        sum += data[row + enter * 4 + c]! - data[row + leave * 4 + c]!;
      }
    }
  }
  const lastRow = h - 1;
  const stride = w * 4;
  for (let x = 0; x < w; x += 1) {
    for (let c = 0; c < 4; c += 1) {
      const col = x * 4 + c;
      let sum = 0;
      for (let k = -q; k <= q; k += 1) sum += temp[clampInt(k, 0, lastRow) * stride + col]!;
      for (let y = 0; y < h; y += 1) {
        data[((region.y + y) * width + region.x + x) * 4 + c] = Math.round(sum / window);
        const enter = y + q + 1 > lastRow ? lastRow : y + q + 1;
        const leave = y - q < 0 ? 0 : y - q;
        sum += temp[enter * stride + col]! - temp[leave * stride + col]!;
      }
    }
  }
}

export type SpotlightRect = PixelRect;
export type CanvasColorSpace = 'srgb' | 'display-p3';

const LUMA: Record<CanvasColorSpace, [number, number, number]> = {
  srgb: [0.2126, 0.7152, 0.0722],
  'display-p3': [0.229, 0.692, 0.079],
};

/** Keeps the rects bright and turns the rest grey at 64 % luminance, with a smooth edge `feather` wide. */
export function spotlightDim(p: Pixels, rects: readonly SpotlightRect[], feather: number, colorSpace: CanvasColorSpace = 'srgb'): void {
  const { data, width, height } = p;
  const mask = new Uint8Array(width * height);
  const f = Math.max(feather, Number.MIN_VALUE);
  for (const r of rects) {
    const area = pixelRectOf({ x: r.x - feather, y: r.y - feather, width: r.width + 2 * feather, height: r.height + 2 * feather }, width, height);
    if (!area) continue;
    const right = r.x + r.width;
    const bottom = r.y + r.height;
    for (let y = area.y; y < area.y + area.height; y += 1) {
      const dy = Math.max(r.y - (y + 0.5), y + 0.5 - bottom, 0);
      for (let x = area.x; x < area.x + area.width; x += 1) {
        const i = y * width + x;
        if (mask[i] === 255) continue;
        const dx = Math.max(r.x - (x + 0.5), x + 0.5 - right, 0);
        const u = Math.min(1, Math.hypot(dx, dy) / f);
        const value = Math.round(255 * (1 - u * u * (3 - 2 * u)));
        if (value > mask[i]!) mask[i] = value;
      }
    }
  }
  const [k0, k1, k2] = LUMA[colorSpace];
  for (let i = 0; i < mask.length; i += 1) {
    const m = mask[i]!;
    if (m === 255) continue;
    const o = i * 4;
    const L = (data[o]! * k0 + data[o + 1]! * k1 + data[o + 2]! * k2) * 0.64;
    const keep = m / 255;
    data[o] = L + (data[o]! - L) * keep;
    data[o + 1] = L + (data[o + 1]! - L) * keep;
    data[o + 2] = L + (data[o + 2]! - L) * keep;
  }
}

/** Alpha from which a window pixel counts as its body rather than its shadow. */
const OPAQUE_ALPHA = 240;
/** Shadow pixels kept next to the body, so its anti-aliased edge survives. */
const KEPT_EDGE = 2;

function markLines(lines: number, length: number, solid: (line: number, pos: number) => boolean, mark: (line: number, pos: number) => void) {
  for (let line = 0; line < lines; line += 1) {
    for (const [from, step] of [[0, 1], [length - 1, -1]] as const) {
      let counter = KEPT_EDGE + 1;
      for (let pos = from; pos >= 0 && pos < length; pos += step) {
        counter = solid(line, pos) ? 0 : counter + 1;
        if (counter <= KEPT_EDGE) mark(line, pos);
      }
    }
  }
}

/** Clears the soft shadow around a captured window, keeping its body and a 2-pixel rim. */
export function removeWindowBackground(p: Pixels): void {
  const { data, width, height } = p;
  const rows = new Uint8Array(width * height);
  markLines(height, width, (y, x) => data[(y * width + x) * 4 + 3]! >= OPAQUE_ALPHA, (y, x) => (rows[y * width + x] = 1));
  const keep = new Uint8Array(width * height);
  markLines(width, height, (x, y) => rows[y * width + x] === 1, (x, y) => (keep[y * width + x] = 1));
  for (let i = 0; i < keep.length; i += 1) {
    if (keep[i]) continue;
    data.fill(0, i * 4, i * 4 + 4);
  }
}
