// What the stitcher reads from an analysis frame besides its bytes: the luma
// and the informative flag of the sampled columns, the texture mask of a row,
// and byte comparisons. A frame is measured against many overlaps, so these
// are computed once per frame, and only for the rows a measurement touches.

export interface AnalysisFrame {
  width: number;
  height: number;
  data: Uint8ClampedArray | Uint8Array;
}

export const tileOf = (k: number, n: number) => Math.min(5, Math.floor((k * 6) / n));
export const samplePosition = (k: number, n: number, span: number) => Math.min(span - 1, Math.floor(((k + 0.5) * span) / n));

export function centralColumns(width: number): { start: number; count: number } {
  const start = Math.floor(0.05 * width);
  const end = Math.max(start + 1, Math.ceil(0.95 * width));
  return { start, count: end - start };
}

/** The columns one column budget samples across a width, with their tile columns. */
export interface ColumnPlan {
  width: number;
  xs: Int32Array;
  tiles: Uint8Array;
}

const plans = new Map<string, ColumnPlan>();

export function columnPlan(width: number, budget: number): ColumnPlan {
  const key = `${width}/${budget}`;
  const known = plans.get(key);
  if (known) return known;
  const { start, count } = centralColumns(width);
  const n = Math.max(0, Math.min(budget, count));
  const xs = new Int32Array(n);
  const tiles = new Uint8Array(n);
  for (let j = 0; j < n; j += 1) {
    xs[j] = start + samplePosition(j, n, count);
    tiles[j] = tileOf(j, n);
  }
  const plan = { width, xs, tiles };
  plans.set(key, plan);
  return plan;
}

const LUMA = 1;
const SAMPLED = 2;

/**
 * What measurements read of sample j of row y of one plan, at index
 * y * columns + j: the horizontal and vertical luma gradient (neighbours
 * clamped to the frame) in `gradients`, two numbers per sample, and R, G, B
 * and whether the pixel is informative (local contrast of at least 3 against
 * its neighbours inside the frame) in `pixels`, four bytes per sample. Kept
 * side by side so a measurement reads each sample from one place. Rows are
 * filled by `prepare`.
 *
 * A class rather than closures made per frame: the engine then optimises
 * `prepare` once for every frame instead of again for each new frame.
 */
export class SampledFacts {
  frame: AnalysisFrame;
  plan: ColumnPlan;
  readonly columns: number;
  readonly gradients: Float64Array;
  readonly pixels: Uint8Array;
  private xs: Int32Array;
  // Lumas as 32-bit floats, as a canvas-sized luma plane would hold them.
  private readonly centre: Float32Array;
  private readonly left: Float32Array;
  private readonly right: Float32Array;
  private readonly ready: Uint8Array;

  constructor(frame: AnalysisFrame, plan: ColumnPlan) {
    const cells = frame.height * plan.xs.length;
    this.frame = frame;
    this.plan = plan;
    this.xs = plan.xs;
    this.columns = plan.xs.length;
    this.centre = new Float32Array(cells);
    this.left = new Float32Array(cells);
    this.right = new Float32Array(cells);
    this.gradients = new Float64Array(cells * 2);
    this.pixels = new Uint8Array(cells * 4);
    this.ready = new Uint8Array(frame.height);
  }

  /** True when the storage fits a frame of this height measured with a plan of this many columns. */
  fits(frame: AnalysisFrame, plan: ColumnPlan): boolean {
    return this.ready.length === frame.height && this.columns === plan.xs.length;
  }

  /** Takes over the storage for another frame; every row is computed again. */
  reuse(frame: AnalysisFrame, plan: ColumnPlan): void {
    this.frame = frame;
    this.plan = plan;
    this.xs = plan.xs;
    this.ready.fill(0);
  }

  prepare(y: number): void {
    const { ready, centre, left, right, gradients, pixels, xs, columns: n } = this;
    if (ready[y]! & SAMPLED) return;
    const { width: w, height: h, data } = this.frame;
    if (y > 0) this.lumaRow(y - 1);
    this.lumaRow(y);
    if (y < h - 1) this.lumaRow(y + 1);
    ready[y]! |= SAMPLED;
    const above = y > 0 ? n : 0;
    const below = y < h - 1 ? n : 0;
    for (let j = 0, o = y * n; j < n; j += 1, o += 1) {
      const x = xs[j]!;
      const l = centre[o]!;
      let contrast = 0;
      if (x > 0) contrast = Math.max(contrast, Math.abs(l - left[o]!));
      if (x < w - 1) contrast = Math.max(contrast, Math.abs(l - right[o]!));
      if (y > 0) contrast = Math.max(contrast, Math.abs(l - centre[o - n]!));
      if (y < h - 1) contrast = Math.max(contrast, Math.abs(l - centre[o + n]!));
      gradients[o * 2] = right[o]! - left[o]!;
      gradients[o * 2 + 1] = centre[o + below]! - centre[o - above]!;
      const p = (y * w + x) * 4;
      pixels[o * 4] = data[p]!;
      pixels[o * 4 + 1] = data[p + 1]!;
      pixels[o * 4 + 2] = data[p + 2]!;
      pixels[o * 4 + 3] = contrast >= 3 ? 1 : 0;
    }
  }

  private lumaRow(y: number): void {
    const { ready, centre, left, right, xs, columns: n } = this;
    if (ready[y]! & LUMA) return;
    ready[y]! |= LUMA;
    const { width: w, data } = this.frame;
    const row = y * w;
    for (let j = 0, o = y * n; j < n; j += 1, o += 1) {
      const x = xs[j]!;
      centre[o] = luma(data, (row + x) * 4);
      left[o] = luma(data, (row + (x > 0 ? x - 1 : 0)) * 4);
      right[o] = luma(data, (row + (x < w - 1 ? x + 1 : w - 1)) * 4);
    }
  }
}

const luma = (data: AnalysisFrame['data'], p: number) => 0.299 * data[p]! + 0.587 * data[p + 1]! + 0.114 * data[p + 2]!;

// Facts of the frames measured last, most recent at the end. A step measures
// the reference and the new frame, whole or with their bands cut, with two
// plans; the storage of an older frame's facts is taken over by a new frame
// of the same size, so a long capture does not allocate (and fault in) a
// megabyte of fresh memory per frame.
const RECENT_FACTS = 8;
const recent: SampledFacts[] = [];

export function factsOf(frame: AnalysisFrame, plan: ColumnPlan): SampledFacts {
  for (let i = recent.length - 1; i >= 0; i -= 1) {
    const facts = recent[i]!;
    if (facts.frame !== frame || facts.plan !== plan) continue;
    if (i !== recent.length - 1) recent.push(...recent.splice(i, 1));
    return facts;
  }
  let facts: SampledFacts | undefined;
  if (recent.length >= RECENT_FACTS) {
    const oldest = recent.shift()!;
    if (oldest.fits(frame, plan)) {
      oldest.reuse(frame, plan);
      facts = oldest;
    }
  }
  facts ??= new SampledFacts(frame, plan);
  recent.push(facts);
  return facts;
}

const cuts = new WeakMap<AnalysisFrame, Map<string, AnalysisFrame>>();

/**
 * The rows [top, height - bottom) of a frame, sharing its bytes. The same cut
 * of the same frame is the same object, so its facts are computed once even
 * though the frame is cut again for the next comparison.
 */
export function cutRows(frame: AnalysisFrame, top: number, bottom: number): AnalysisFrame {
  if (top === 0 && bottom === 0) return frame;
  let byBands = cuts.get(frame);
  if (!byBands) {
    byBands = new Map();
    cuts.set(frame, byBands);
  }
  const key = `${top}/${bottom}`;
  const knownCut = byBands.get(key);
  if (knownCut) return knownCut;
  const rowBytes = frame.width * 4;
  const cut = {
    width: frame.width,
    height: frame.height - top - bottom,
    data: frame.data.subarray(top * rowBytes, (frame.height - bottom) * rowBytes),
  };
  byBands.set(key, cut);
  return cut;
}

/** Byte equality of two ranges, four bytes at a time where both ranges allow it. */
export function bytesEqual(a: AnalysisFrame['data'], from: number, b: AnalysisFrame['data'], to: number, length: number): boolean {
  const startA = a.byteOffset + from;
  const startB = b.byteOffset + to;
  let i = 0;
  if ((startA & 3) === 0 && (startB & 3) === 0) {
    const words = length >> 2;
    const wa = new Uint32Array(a.buffer, startA, words);
    const wb = new Uint32Array(b.buffer, startB, words);
    for (let k = 0; k < words; k += 1) if (wa[k] !== wb[k]) return false;
    i = words << 2;
  }
  for (; i < length; i += 1) if (a[from + i] !== b[to + i]) return false;
  return true;
}

const tileColumns = new Map<number, Uint8Array>();

function tileColumnsOf(width: number): Uint8Array {
  let tiles = tileColumns.get(width);
  if (!tiles) {
    tiles = new Uint8Array(width);
    for (let x = 0; x < width; x += 1) tiles[x] = Math.min(5, Math.floor((x * 6) / width));
    tileColumns.set(width, tiles);
  }
  return tiles;
}

// A channel difference of at least 3 between two pixels of one frame.
const differs = (data: AnalysisFrame['data'], i: number, j: number) =>
  Math.abs(data[i]! - data[j]!) + Math.abs(data[i + 1]! - data[j + 1]!) + Math.abs(data[i + 2]! - data[j + 2]!) >= 9;

/**
 * The tile columns, as bits, holding a pixel whose channel difference to the
 * pixel above, below (both clamped) or, from the second column on, to its
 * left reaches 3. A column whose bit is set already is not looked at again.
 */
export function rowTextureMask(frame: AnalysisFrame, y: number): number {
  const { width: w, height: h, data } = frame;
  const tiles = tileColumnsOf(w);
  const row = y * w * 4;
  const above = (y > 0 ? y - 1 : 0) * w * 4;
  const below = (y < h - 1 ? y + 1 : h - 1) * w * 4;
  let mask = 0;
  for (let x = 0; x < w && mask !== 63; x += 1) {
    const bit = 1 << tiles[x]!;
    if (mask & bit) continue;
    const o = x * 4;
    const i = row + o;
    if (differs(data, i, above + o) || differs(data, i, below + o) || (x > 0 && differs(data, i, i - 4))) mask |= bit;
  }
  return mask;
}
