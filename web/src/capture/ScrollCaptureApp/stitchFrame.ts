// The frame stitcher: for each new frame of the scrolled region, how far the
// content moved since the last placed frame, which rows at the top and bottom
// stay fixed, and which rows of the new frame extend the stitched image.
//
// Works on analysis copies (at most 480 wide, never scaled vertically), so every
// row count is in full-resolution rows. Pure: state in, state out.

export interface AnalysisFrame {
  width: number;
  height: number;
  data: Uint8ClampedArray | Uint8Array;
}

export type StitchMovement = 'initial' | 'unmatched' | 'unchanged' | 'up' | 'down';
export type ScrollHint = 'up' | 'down' | null;

export interface StitchState {
  previous: AnalysisFrame | null;
  width: number;
  height: number;
  lastMovementRows: number | null;
  lastDirection: 'up' | 'down' | null;
  stationaryTopRows: number | null;
  stationaryBottomRows: number | null;
  viewportTop: number;
  capturedTop: number;
  capturedBottom: number;
}

export interface StitchCrop {
  placement: 'append' | 'prepend';
  sourceY: number;
  height: number;
  excludeTopRows?: number;
  excludeBottomRows?: number;
}

export interface StitchResult {
  state: StitchState;
  movement: StitchMovement;
  crop: StitchCrop | null;
  limitReached: boolean;
}

export const MAX_STITCHED_HEIGHT = 16000;
export const INVALID_DIMENSIONS = 'The scrolling screenshot frame has invalid dimensions.';

export function emptyStitchState(): StitchState {
  return {
    previous: null,
    width: 0,
    height: 0,
    lastMovementRows: null,
    lastDirection: null,
    stationaryTopRows: null,
    stationaryBottomRows: null,
    viewportTop: 0,
    capturedTop: 0,
    capturedBottom: 0,
  };
}

function isValidFrame(frame: AnalysisFrame): boolean {
  return (
    Number.isInteger(frame.width) &&
    Number.isInteger(frame.height) &&
    frame.width > 0 &&
    frame.height > 0 &&
    frame.data.length === frame.width * frame.height * 4
  );
}

const isPositiveInteger = (value: number) => Number.isInteger(value) && value > 0;

// Per-frame values every measurement reads; computed once per frame.
interface FrameFacts {
  luma: Float32Array;
  informative: Uint8Array;
}
const facts = new WeakMap<AnalysisFrame, FrameFacts>();

function factsOf(frame: AnalysisFrame): FrameFacts {
  const known = facts.get(frame);
  if (known) return known;
  const { width: w, height: h, data } = frame;
  const luma = new Float32Array(w * h);
  for (let i = 0, p = 0; i < w * h; i += 1, p += 4) {
    luma[i]! = 0.299 * data[p]! + 0.587 * data[p + 1]! + 0.114 * data[p + 2]!;
  }
  const informative = new Uint8Array(w * h);
  for (let y = 0; y < h; y += 1) {
    for (let x = 0; x < w; x += 1) {
      const i = y * w + x;
      const l = luma[i]!;
      let contrast = 0;
      if (x > 0) contrast = Math.max(contrast, Math.abs(l - luma[i - 1]!));
      if (x < w - 1) contrast = Math.max(contrast, Math.abs(l - luma[i + 1]!));
      if (y > 0) contrast = Math.max(contrast, Math.abs(l - luma[i - w]!));
      if (y < h - 1) contrast = Math.max(contrast, Math.abs(l - luma[i + w]!));
      informative[i] = contrast >= 3 ? 1 : 0;
    }
  }
  const made = { luma, informative };
  facts.set(frame, made);
  return made;
}

// The rows [top, height - bottom) of a frame, sharing its bytes.
function cutRows(frame: AnalysisFrame, top: number, bottom: number): AnalysisFrame {
  if (top === 0 && bottom === 0) return frame;
  const rowBytes = frame.width * 4;
  return {
    width: frame.width,
    height: frame.height - top - bottom,
    data: frame.data.subarray(top * rowBytes, (frame.height - bottom) * rowBytes),
  };
}

function channelDifference(a: AnalysisFrame, ia: number, b: AnalysisFrame, ib: number): number {
  return (
    (Math.abs(a.data[ia]! - b.data[ib]!) + Math.abs(a.data[ia + 1]! - b.data[ib + 1]!) + Math.abs(a.data[ia + 2]! - b.data[ib + 2]!)) /
    3
  );
}

function gradient(frame: AnalysisFrame, luma: Float32Array, x: number, y: number): [number, number] {
  const w = frame.width;
  const left = Math.max(0, x - 1);
  const right = Math.min(w - 1, x + 1);
  const up = Math.max(0, y - 1);
  const down = Math.min(frame.height - 1, y + 1);
  return [luma[y * w + right]! - luma[y * w + left]!, luma[down * w + x]! - luma[up * w + x]!];
}

function gradientDifference(
  a: AnalysisFrame,
  la: Float32Array,
  xa: number,
  ya: number,
  b: AnalysisFrame,
  lb: Float32Array,
  xb: number,
  yb: number,
): number {
  const [ha, va] = gradient(a, la, xa, ya);
  const [hb, vb] = gradient(b, lb, xb, yb);
  return (Math.abs(ha - hb) + Math.abs(va - vb)) / 2;
}

const samplePosition = (k: number, n: number, span: number) => Math.min(span - 1, Math.floor(((k + 0.5) * span) / n));
const tileOf = (k: number, n: number) => Math.min(5, Math.floor((k * 6) / n));

function centralColumns(width: number): { start: number; count: number } {
  const start = Math.floor(0.05 * width);
  const end = Math.max(start + 1, Math.ceil(0.95 * width));
  return { start, count: end - start };
}

function bitCount(mask: number): number {
  let n = 0;
  for (let m = mask; m; m &= m - 1) n += 1;
  return n;
}

// The texture value of each pixel against its neighbours above, below and
// left, as tile-column bits.
function rowTextureMask(frame: AnalysisFrame, y: number): number {
  const w = frame.width;
  const above = Math.max(0, y - 1);
  const below = Math.min(frame.height - 1, y + 1);
  let mask = 0;
  for (let x = 0; x < w; x += 1) {
    const i = (y * w + x) * 4;
    let value = Math.max(
      channelDifference(frame, i, frame, (above * w + x) * 4),
      channelDifference(frame, i, frame, (below * w + x) * 4),
    );
    if (x > 0) value = Math.max(value, channelDifference(frame, i, frame, i - 4));
    if (value >= 3) mask |= 1 << Math.min(5, Math.floor((x * 6) / w));
  }
  return mask;
}

interface FingerprintIndex {
  byRow: (string | null)[];
  masks: number[];
  rows: Map<string, number[]>;
}

function packed(data: AnalysisFrame['data'], i: number): number {
  return data[i]! | (data[i + 1]! << 8) | (data[i + 2]! << 16);
}

function fingerprintIndex(frame: AnalysisFrame): FingerprintIndex {
  const { width: w, height: h, data } = frame;
  const byRow: (string | null)[] = [];
  const masks: number[] = [];
  const rows = new Map<string, number[]>();
  for (let y = 0; y < h; y += 1) {
    const mask = rowTextureMask(frame, y);
    masks.push(mask);
    if (mask === 0) {
      byRow.push(null);
      continue;
    }
    const above = y === 0 ? y : y - 1;
    const below = y === h - 1 ? y : y + 1;
    let a = 2166136261;
    let b = 2654435761;
    for (let x = 0; x < w; x += 1) {
      const p = packed(data, (y * w + x) * 4);
      a = Math.imul(a ^ p, 16777619) >>> 0;
      a = Math.imul(a ^ packed(data, (above * w + x) * 4), 16777619) >>> 0;
      b = Math.imul(b ^ p, 2246822519) >>> 0;
      b = Math.imul(b ^ packed(data, (below * w + x) * 4), 2246822519) >>> 0;
    }
    const print = `${a >>> 0}:${b >>> 0}`;
    byRow.push(print);
    const list = rows.get(print);
    if (list) list.push(y);
    else rows.set(print, [y]);
  }
  return { byRow, masks, rows };
}

interface RowComparison {
  difference: number;
  stableRatio: number;
  informativeSamples: number;
  informativeStableRatio: number;
}

function compareRow(a: AnalysisFrame, b: AnalysisFrame, y: number): RowComparison {
  const fa = factsOf(a);
  const fb = factsOf(b);
  const { start, count } = centralColumns(a.width);
  const samples = Math.min(42, count);
  let sum = 0;
  let stable = 0;
  let informative = 0;
  let informativeStable = 0;
  for (let j = 0; j < samples; j += 1) {
    const x = start + samplePosition(j, samples, count);
    const p = y * a.width + x;
    const d = channelDifference(a, p * 4, b, p * 4);
    sum += d;
    if (d <= 3) stable += 1;
    if (fa.informative[p] && fb.informative[p]) {
      informative += 1;
      const g = gradientDifference(a, fa.luma, x, y, b, fb.luma, x, y);
      if (d <= 3 && g <= 3) informativeStable += 1;
    }
  }
  return {
    difference: sum / samples,
    stableRatio: stable / samples,
    informativeSamples: informative,
    informativeStableRatio: informative ? informativeStable / informative : 0,
  };
}

export interface Bands {
  top: number;
  bottom: number;
}

export function detectStationaryBands(previous: AnalysisFrame, next: AnalysisFrame): Bands {
  const h = previous.height;
  const limit = Math.min(256, Math.floor(0.25 * h));
  const side = (rowAt: (i: number) => number) => {
    let band = 0;
    let unstable = 0;
    let changed = 0;
    let textured = 0;
    let sharp = false;
    for (let i = 0; i < limit; i += 1) {
      const row = compareRow(previous, next, rowAt(i));
      if (row.difference <= 3 && row.stableRatio >= 0.86) {
        band = i + 1;
        unstable = 0;
        changed = 0;
        if (row.informativeSamples >= 2 && row.informativeStableRatio >= 0.86) textured += 1;
        continue;
      }
      unstable += 1;
      if (row.stableRatio <= 0.5) changed += 1;
      if (unstable === 2) {
        sharp = changed === 2;
        break;
      }
    }
    const enough = textured >= Math.max(2, Math.ceil(0.25 * band)) || (textured >= 2 && sharp);
    return enough ? band : 0;
  };
  const top = side((i) => i);
  const bottom = side((i) => h - 1 - i);
  if (top + bottom >= h - 4) return { top: 0, bottom: 0 };
  return { top, bottom };
}

export interface OverlapMetrics {
  score: number;
  informativeSamples: number;
  informativeRows: number;
  sampledRows: number;
  informativeStableRatio: number;
  informativeTiles: number;
  tileSupport: number;
  matchedTileColumns: number;
  matchedTileRows: number;
}

export function measureOverlap(
  upper: AnalysisFrame,
  lower: AnalysisFrame,
  overlap: number,
  columnBudget = 42,
  rowBudget = 64,
): OverlapMetrics {
  const fu = factsOf(upper);
  const fl = factsOf(lower);
  const w = upper.width;
  const h = upper.height;
  const margin = overlap > 4 ? 1 : 0;
  const span = overlap - 2 * margin;
  const rows = Math.max(0, Math.min(rowBudget, span));
  const { start, count } = centralColumns(w);
  const columns = Math.min(columnBudget, count);
  const tileSamples = new Array<number>(36).fill(0);
  const tileInformative = new Array<number>(36).fill(0);
  const tileSum = new Array<number>(36).fill(0);
  const tileStable = new Array<number>(36).fill(0);
  let informativeSamples = 0;
  let stableSamples = 0;
  let informativeRows = 0;
  for (let k = 0; k < rows; k += 1) {
    const row = margin + samplePosition(k, rows, span);
    const uy = h - overlap + row;
    const tileRow = tileOf(k, rows);
    let rowInformative = false;
    for (let j = 0; j < columns; j += 1) {
      const x = start + samplePosition(j, columns, count);
      const tile = tileRow * 6 + tileOf(j, columns);
      const pu = uy * w + x;
      const pl = row * w + x;
      tileSamples[tile]! += 1;
      if (!fu.informative[pu] && !fl.informative[pl]) continue;
      const c = channelDifference(upper, pu * 4, lower, pl * 4);
      const g = gradientDifference(upper, fu.luma, x, uy, lower, fl.luma, x, row);
      const combined = Math.min(255, 0.45 * c + 0.55 * g);
      rowInformative = true;
      informativeSamples += 1;
      tileInformative[tile]! += 1;
      tileSum[tile]! += combined;
      if (combined <= 22) {
        stableSamples += 1;
        tileStable[tile]! += 1;
      }
    }
    if (rowInformative) informativeRows += 1;
  }
  const means: number[] = [];
  let matched = 0;
  let matchedColumns = 0;
  let matchedRows = 0;
  for (let tile = 0; tile < 36; tile += 1) {
    if (tileSamples[tile]! === 0 || tileInformative[tile]! < Math.max(1, Math.ceil(0.03 * tileSamples[tile]!))) continue;
    const mean = tileSum[tile]! / tileInformative[tile]!;
    means.push(mean);
    if (tileStable[tile]! / tileInformative[tile]! >= 0.52 && mean <= 32) {
      matched += 1;
      matchedColumns |= 1 << tile % 6;
      matchedRows |= 1 << Math.floor(tile / 6);
    }
  }
  means.sort((a, b) => a - b);
  const best = means.slice(0, Math.max(1, Math.ceil(0.6 * means.length)));
  return {
    score: means.length ? best.reduce((s, v) => s + v, 0) / best.length : Infinity,
    informativeSamples,
    informativeRows,
    sampledRows: rows,
    informativeStableRatio: informativeSamples ? stableSamples / informativeSamples : 0,
    informativeTiles: means.length,
    tileSupport: means.length ? matched / means.length : 0,
    matchedTileColumns: bitCount(matchedColumns),
    matchedTileRows: bitCount(matchedRows),
  };
}

const rankOf = (m: OverlapMetrics) => m.score + 18 * (1 - m.informativeStableRatio) + 28 * (1 - m.tileSupport);

const passesUnchanged = (m: OverlapMetrics) =>
  m.informativeSamples >= 12 && m.informativeTiles >= 3 && m.score <= 26 && m.tileSupport >= 0.55 && m.informativeStableRatio >= 0.5;

const passesLoose = (m: OverlapMetrics) =>
  m.informativeSamples >= 12 &&
  m.informativeTiles >= 2 &&
  m.score <= 40 &&
  m.tileSupport >= 0.4 &&
  m.informativeStableRatio >= 0.42 &&
  m.matchedTileColumns >= 2 &&
  m.matchedTileRows >= 3;

const passesStrict = (m: OverlapMetrics) =>
  m.score <= 8 &&
  m.informativeTiles >= 3 &&
  m.tileSupport >= 0.8 &&
  m.informativeStableRatio >= 0.8 &&
  m.matchedTileColumns >= 2 &&
  m.matchedTileRows >= 3;

function passesCoverage(m: OverlapMetrics, overlap: number): boolean {
  const r = overlap < 10 ? 3 : 5;
  return m.matchedTileRows >= r && m.matchedTileColumns >= 3 && m.informativeTiles >= 3 * r;
}

function bytesEqual(a: AnalysisFrame['data'], from: number, b: AnalysisFrame['data'], to: number, length: number): boolean {
  for (let i = 0; i < length; i += 1) if (a[from + i] !== b[to + i]) return false;
  return true;
}

function exactOverlap(upper: AnalysisFrame, lower: AnalysisFrame, overlap: number): boolean {
  const rowBytes = upper.width * 4;
  return bytesEqual(upper.data, (upper.height - overlap) * rowBytes, lower.data, 0, overlap * rowBytes);
}

interface Spread {
  runs: number;
  tileRows: number;
  columns: number;
}

// Runs of consecutive counted rows, their tile rows and columns.
function spreadOf(overlap: number, counted: (k: number) => number): Spread {
  let runs = 0;
  let tileRows = 0;
  let columns = 0;
  let previous = false;
  for (let k = 0; k < overlap; k += 1) {
    const mask = counted(k);
    if (mask === 0) {
      previous = false;
      continue;
    }
    if (!previous) runs += 1;
    previous = true;
    tileRows |= 1 << tileOf(k, overlap);
    columns |= mask;
  }
  return { runs, tileRows: bitCount(tileRows), columns: bitCount(columns) };
}

export interface Overlap {
  overlapRows: number;
  score: number;
  unchanged: boolean;
  rank: number;
}

interface Refined {
  overlap: number;
  movement: number;
  metrics: OverlapMetrics;
  exact: boolean;
  rank: number;
  admitted: boolean;
  candidate: boolean;
}

export function findOverlap(upper: AnalysisFrame, lower: AnalysisFrame, predicted: number | null): Overlap | null {
  const h = upper.height;
  if (bytesEqual(upper.data, 0, lower.data, 0, upper.data.length)) return { overlapRows: h, score: 0, unchanged: true, rank: 0 };

  const zero = measureOverlap(upper, lower, h);
  const unchanged: Overlap | null = passesUnchanged(zero)
    ? { overlapRows: h, score: zero.score, unchanged: true, rank: rankOf(zero) }
    : null;
  const sparse = zero.sampledRows === 0 || zero.informativeRows / zero.sampledRows <= 0.35;
  const lo = Math.max(Math.min(24, Math.max(1, Math.round(h / 4))), Math.ceil(0.06 * h));
  const hi = Math.max(lo, h - 1);

  let prints: { upper: FingerprintIndex; lower: FingerprintIndex } | null = null;
  const printsOf = () => (prints ??= { upper: fingerprintIndex(upper), lower: fingerprintIndex(lower) });

  const passesTextureSpread = (overlap: number) => {
    const masks = printsOf().lower.masks;
    const s = spreadOf(overlap, (k) => masks[k]!);
    return s.runs >= 3 && s.tileRows >= 3 && s.columns >= 2;
  };
  const passesFingerprintRun = (overlap: number) => {
    const { upper: pu, lower: pl } = printsOf();
    let counted = 0;
    const s = spreadOf(overlap, (k) => {
      const print = pl.byRow[k] ?? null;
      if (print === null || print !== pu.byRow[h - overlap + k]) return 0;
      if ((pu.rows.get(print)?.length ?? 0) > 2 || (pl.rows.get(print)?.length ?? 0) > 2) return 0;
      counted += 1;
      return pl.masks[k]!;
    });
    return (s.runs >= 3 && s.tileRows >= 3 && s.columns >= 2) || (counted / overlap >= 0.5 && s.tileRows >= 5 && s.columns >= 3);
  };
  const votedOverlaps = (): number[] => {
    const { upper: pu, lower: pl } = printsOf();
    const votes = new Map<number, number>();
    for (const [print, upperRows] of pu.rows) {
      const lowerRows = pl.rows.get(print);
      if (!lowerRows || upperRows.length > 32 || lowerRows.length > 32) continue;
      for (const u of upperRows) {
        for (const l of lowerRows) {
          const overlap = h - (u - l);
          if (overlap >= lo && overlap <= hi) votes.set(overlap, (votes.get(overlap) ?? 0) + 1);
        }
      }
    }
    return [...votes]
      .filter(([, n]) => n >= 3)
      .sort((a, b) => b[1] - a[1] || b[0] - a[0])
      .slice(0, 64)
      .map(([overlap]) => overlap);
  };

  const refined = new Map<number, Refined>();
  const refine = (overlap: number) => {
    if (overlap < lo || overlap > hi || refined.has(overlap)) return;
    const metrics = measureOverlap(upper, lower, overlap, 16, 256);
    const exact =
      !passesCoverage(metrics, overlap) &&
      metrics.informativeSamples >= 12 &&
      metrics.informativeStableRatio >= 0.8 &&
      exactOverlap(upper, lower, overlap) &&
      passesTextureSpread(overlap);
    const candidate = exact || passesLoose(metrics);
    const admitted =
      candidate &&
      (exact || (!unchanged && !sparse && passesCoverage(metrics, overlap)) || passesFingerprintRun(overlap));
    refined.set(overlap, { overlap, movement: h - overlap, metrics, exact, rank: exact ? 0 : rankOf(metrics), admitted, candidate });
  };

  const choose = (): Refined | null => {
    const admitted = [...refined.values()]
      .filter((r) => r.admitted)
      .sort((a, b) => a.rank - b.rank || b.overlap - a.overlap);
    if (!admitted.length) return null;
    if (predicted === null) return admitted[0]!;
    const limit = admitted[0]!.rank + 5;
    let best: Refined | null = null;
    for (const r of admitted) {
      if (r.rank > limit) continue;
      if (!best || Math.abs(r.movement - predicted) < Math.abs(best.movement - predicted)) best = r;
    }
    return best;
  };
  const beatsUnchanged = (c: Refined) =>
    !unchanged ||
    c.exact ||
    (passesStrict(c.metrics) && (c.rank + 0.25 <= unchanged.rank || exactOverlap(upper, lower, c.overlap)));
  const early = (c: Refined | null) => c !== null && (c.exact || passesStrict(c.metrics)) && beatsUnchanged(c);
  const answer = (c: Refined): Overlap => {
    if (unchanged && !beatsUnchanged(c)) return unchanged;
    return { overlapRows: c.overlap, score: c.exact ? 0 : c.metrics.score, unchanged: false, rank: c.rank };
  };
  // The 48 best overlaps by a quick scan.
  const scan = (overlaps: number[]) =>
    overlaps
      .map((overlap) => ({ overlap, rank: rankOf(measureOverlap(upper, lower, overlap, 16, 64)) }))
      .sort((a, b) => a.rank - b.rank || b.overlap - a.overlap)
      .slice(0, 48)
      .map((s) => s.overlap);

  let choice: Refined | null;
  if (predicted !== null) {
    const q = Math.round(predicted);
    for (let r = 0; r <= 8; r += 1) {
      for (const movement of r === 0 ? [q] : [q - r, q + r]) if (movement > 0) refine(h - movement);
      choice = choose();
      if (early(choice)) return answer(choice!);
    }
  } else {
    const movements: number[] = [];
    for (let m = 1; m <= Math.min(64, h - lo); m += 1) movements.push(h - m);
    scan(movements).slice(0, 6).forEach(refine);
  }
  choice = choose();
  if (early(choice)) return answer(choice!);
  if (sparse) {
    votedOverlaps().forEach(refine);
    choice = choose();
    if (early(choice)) return answer(choice!);
  }
  const all: number[] = [];
  for (let overlap = lo; overlap <= hi; overlap += 1) all.push(overlap);
  scan(all).forEach(refine);
  choice = choose();
  if (!choice) {
    votedOverlaps().slice(0, 8).forEach(refine);
    choice = choose();
    if (!choice) return unchanged;
  }
  return answer(choice);
}

interface Movement {
  direction: 'up' | 'down' | 'unchanged';
  overlapRows: number;
  rank: number;
  bands: Bands;
}

export function resolveMovement(
  previous: AnalysisFrame,
  next: AnalysisFrame,
  hint: ScrollHint,
  predicted: number | null,
  decided: Bands | null,
  lastDirection: 'up' | 'down' | null,
): Movement | null {
  if (!isValidFrame(previous) || !isValidFrame(next)) return null;
  if (previous.width !== next.width || previous.height !== next.height) return null;
  const bands = decided ?? detectStationaryBands(previous, next);
  const a = cutRows(previous, bands.top, bands.bottom);
  const b = cutRows(next, bands.top, bands.bottom);
  const h = previous.height;
  const match = (direction: 'up' | 'down'): Movement | null => {
    const found = direction === 'down' ? findOverlap(a, b, predicted) : findOverlap(b, a, predicted);
    if (!found) return null;
    const movement = found.unchanged ? 0 : a.height - found.overlapRows;
    return { direction: found.unchanged ? 'unchanged' : direction, overlapRows: h - movement, rank: found.rank, bands };
  };
  if (hint === null && lastDirection !== null) {
    const first = match(lastDirection);
    if (first) return first;
  }
  if (hint !== null) return match(hint);
  const down = match('down');
  const up = match('up');
  if (down?.direction === 'unchanged') return down;
  if (up?.direction === 'unchanged') return up;
  if (!down || !up) return down ?? up;
  if (Math.abs(down.rank - up.rank) >= 4) return down.rank < up.rank ? down : up;
  if (up.overlapRows > down.overlapRows || (up.overlapRows === down.overlapRows && up.rank < down.rank)) return up;
  return down;
}

export function stitchFrame(
  state: StitchState,
  frame: AnalysisFrame,
  width: number,
  height: number,
  maximum: number,
  hint: ScrollHint,
): StitchResult {
  if (!isValidFrame(frame) || !isPositiveInteger(width) || !isPositiveInteger(height) || height !== frame.height || !isPositiveInteger(maximum)) {
    throw new Error(INVALID_DIMENSIONS);
  }
  const same = (movement: StitchMovement, limitReached = false): StitchResult => ({ state, movement, crop: null, limitReached });
  if (!state.previous) {
    if (height > maximum) return same('initial', true);
    return {
      state: { ...emptyStitchState(), previous: frame, width, height, capturedBottom: height },
      movement: 'initial',
      crop: { placement: 'append', sourceY: 0, height },
      limitReached: false,
    };
  }
  if (width !== state.width) return same('unmatched');
  const decided =
    state.stationaryTopRows !== null && state.stationaryBottomRows !== null
      ? { top: state.stationaryTopRows, bottom: state.stationaryBottomRows }
      : null;
  const found = resolveMovement(state.previous, frame, hint, state.lastMovementRows, decided, state.lastDirection ?? hint);
  if (!found) return same('unmatched');
  if (found.direction === 'unchanged') return same('unchanged');

  const direction = found.direction;
  const moved = height - found.overlapRows;
  const viewportTop = state.viewportTop + (direction === 'down' ? moved : -moved);
  const capturedTop = Math.min(state.capturedTop, viewportTop);
  const capturedBottom = Math.max(state.capturedBottom, viewportTop + height);
  const prepend = state.capturedTop - capturedTop;
  const append = capturedBottom - state.capturedBottom;
  const excludeTop = decided ? 0 : found.bands.top;
  const excludeBottom = decided ? 0 : found.bands.bottom;
  const stitchedHeight = state.height - excludeTop - excludeBottom + prepend + append;
  if (stitchedHeight <= 0 || stitchedHeight > maximum) return { state, movement: direction, crop: null, limitReached: true };

  let crop: StitchCrop | null = null;
  if (prepend > 0) crop = { placement: 'prepend', sourceY: found.bands.top, height: prepend };
  else if (append > 0) crop = { placement: 'append', sourceY: height - found.bands.bottom - append, height: append };
  // Newly decided bands must still be cut from what is shown even when the
  // frame adds no rows, or the stitched image and its height would disagree.
  else if (excludeTop || excludeBottom) crop = { placement: 'append', sourceY: 0, height: 0 };
  if (crop && excludeTop) crop.excludeTopRows = excludeTop;
  if (crop && excludeBottom) crop.excludeBottomRows = excludeBottom;

  return {
    state: {
      previous: frame,
      width: state.width,
      height: stitchedHeight,
      lastMovementRows: moved,
      lastDirection: direction,
      stationaryTopRows: found.bands.top,
      stationaryBottomRows: found.bands.bottom,
      viewportTop,
      capturedTop,
      capturedBottom,
    },
    movement: direction,
    crop,
    limitReached: false,
  };
}
