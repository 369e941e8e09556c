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
  // Whole pixels at a time: one 32-bit word holds the four channels in memory order.
  const words = data.byteOffset % 4 === 0 ? new Uint32Array(data.buffer, data.byteOffset, data.length >> 2) : null;
  for (let by = 0; by < region.height; by += b) {
    const sy = region.y + Math.min(region.height - 1, by + half);
    const yEnd = Math.min(region.height, by + b);
    for (let bx = 0; bx < region.width; bx += b) {
      const source = sy * width + region.x + Math.min(region.width - 1, bx + half);
      const xEnd = Math.min(region.width, bx + b);
      if (words) {
        const value = words[source]!;
        for (let y = by; y < yEnd; y += 1) {
          const start = (region.y + y) * width + region.x;
          words.fill(value, start + bx, start + xEnd);
        }
        continue;
      }
      const s = source * 4;
      const r = data[s]!;
      const g = data[s + 1]!;
      const bl = data[s + 2]!;
      const a = data[s + 3]!;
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
 * end's value. Running sums keep it linear in the region size whatever q is;
 * the column pass walks rows in memory order, keeping one sum per column.
 */
export function boxBlur(p: Pixels, strength: number, region: PixelRect = whole(p)): void {
  const q = clampInt(Math.round(strength / 2), 1, 32);
  // A window is odd, so sum / window never ends in exactly one half and
  // adding one half before truncating rounds exactly like Math.round.
  const inverse = 1 / (2 * q + 1);
  const { data, width } = p;
  const w = region.width;
  const h = region.height;
  const stride = w * 4;
  const temp = new Uint8ClampedArray(stride * h);
  const last = w - 1;
  for (let y = 0; y < h; y += 1) {
    const row = ((region.y + y) * width + region.x) * 4;
    const out = y * stride;
    let s0 = 0;
    let s1 = 0;
    let s2 = 0;
    let s3 = 0;
    for (let k = -q; k <= q; k += 1) {
      const i = row + (k < 0 ? 0 : k > last ? last : k) * 4;
      s0 += data[i]!;
      s1 += data[i + 1]!;
      s2 += data[i + 2]!;
      s3 += data[i + 3]!;
    }
    for (let x = 0, o = out; x < w; x += 1, o += 4) {
      temp[o] = (s0 * inverse + 0.5) | 0;
      temp[o + 1] = (s1 * inverse + 0.5) | 0;
      temp[o + 2] = (s2 * inverse + 0.5) | 0;
      temp[o + 3] = (s3 * inverse + 0.5) | 0;
      const a = row + (x + q + 1 > last ? last : x + q + 1) * 4;
      const b = row + (x - q < 0 ? 0 : x - q) * 4;
      s0 += data[a]! - data[b]!;
      s1 += data[a + 1]! - data[b + 1]!;
      s2 += data[a + 2]! - data[b + 2]!;
      s3 += data[a + 3]! - data[b + 3]!;
    }
  }
  const lastRow = h - 1;
  const sums = new Int32Array(stride);
  for (let k = -q; k <= q; k += 1) {
    const row = (k < 0 ? 0 : k > lastRow ? lastRow : k) * stride;
    for (let i = 0; i < stride; i += 1) sums[i] = sums[i]! + temp[row + i]!;
  }
  for (let y = 0; y < h; y += 1) {
    const out = ((region.y + y) * width + region.x) * 4;
    for (let i = 0; i < stride; i += 1) data[out + i] = (sums[i]! * inverse + 0.5) | 0;
    const enter = (y + q + 1 > lastRow ? lastRow : y + q + 1) * stride;
    const leave = (y - q < 0 ? 0 : y - q) * stride;
    for (let i = 0; i < stride; i += 1) sums[i] = sums[i]! + temp[enter + i]! - temp[leave + i]!;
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
        const u = Math.min(1, Math.sqrt(dx * dx + dy * dy) / f);
        const value = Math.round(255 * (1 - u * u * (3 - 2 * u)));
        if (value > mask[i]!) mask[i] = value;
      }
    }
  }
  // Luminance per channel value, already at 64 %, so each pixel costs three lookups.
  const [k0, k1, k2] = LUMA[colorSpace];
  const t0 = new Float64Array(256);
  const t1 = new Float64Array(256);
  const t2 = new Float64Array(256);
  for (let v = 0; v < 256; v += 1) {
    t0[v] = v * k0 * 0.64;
    t1[v] = v * k1 * 0.64;
    t2[v] = v * k2 * 0.64;
  }
  for (let i = 0, o = 0; i < mask.length; i += 1, o += 4) {
    const m = mask[i]!;
    if (m === 255) continue;
    const r = data[o]!;
    const g = data[o + 1]!;
    const b = data[o + 2]!;
    const L = t0[r]! + t1[g]! + t2[b]!;
    if (m === 0) {
      data[o] = L;
      data[o + 1] = L;
      data[o + 2] = L;
      continue;
    }
    const keep = m / 255;
    data[o] = L + (r - L) * keep;
    data[o + 1] = L + (g - L) * keep;
    data[o + 2] = L + (b - L) * keep;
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
