// How far the content moved between two frames: the overlap of the upper
// frame's bottom rows with the lower frame's top rows. Tried first where the
// last move predicts, or among small moves, then by rows whose fingerprints
// agree, then over the whole range; a candidate is measured on sampled columns
// and tiles and taken only when it is stable and spread over enough of the frame.
import { bytesEqual, columnPlan, factsOf, rowTextureMask, samplePosition, tileOf, type AnalysisFrame } from './framePixels';

function bitCount(mask: number): number {
  let n = 0;
  for (let m = mask; m; m &= m - 1) n += 1;
  return n;
}

interface FingerprintIndex {
  byRow: (string | null)[];
  masks: number[];
  rows: Map<string, number[]>;
}

// A frame's index is the same in every search that reads it: the up and the
// down match of one step compare the same two frames.
const fingerprints = new WeakMap<AnalysisFrame, FingerprintIndex>();
let packedScratch = new Int32Array(0);
const LITTLE_ENDIAN = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

function fingerprintIndex(frame: AnalysisFrame): FingerprintIndex {
  const known = fingerprints.get(frame);
  if (known) return known;
  const { width: w, height: h, data } = frame;
  const byRow: (string | null)[] = [];
  const masks: number[] = [];
  const rows = new Map<string, number[]>();
  // Each pixel packed as R | G << 8 | B << 16 once: a row is hashed with its
  // own pixels and those of the rows above and below.
  if (packedScratch.length < w * h) packedScratch = new Int32Array(w * h);
  const packed = packedScratch;
  if (LITTLE_ENDIAN && (data.byteOffset & 3) === 0) {
    const words = new Int32Array(data.buffer, data.byteOffset, w * h);
    for (let i = 0; i < w * h; i += 1) packed[i] = words[i]! & 0xffffff;
  } else {
    for (let i = 0, p = 0; i < w * h; i += 1, p += 4) packed[i] = data[p]! | (data[p + 1]! << 8) | (data[p + 2]! << 16);
  }
  for (let y = 0; y < h; y += 1) {
    const mask = rowTextureMask(frame, y);
    masks.push(mask);
    if (mask === 0) {
      byRow.push(null);
      continue;
    }
    const row = y * w;
    const above = (y === 0 ? y : y - 1) * w;
    const below = (y === h - 1 ? y : y + 1) * w;
    let a = 2166136261;
    let b = 2654435761;
    for (let x = 0; x < w; x += 1) {
      const p = packed[row + x]!;
      a = Math.imul(Math.imul(a ^ p, 16777619) ^ packed[above + x]!, 16777619);
      b = Math.imul(Math.imul(b ^ p, 2246822519) ^ packed[below + x]!, 2246822519);
    }
    const print = `${a >>> 0}:${b >>> 0}`;
    byRow.push(print);
    const list = rows.get(print);
    if (list) list.push(y);
    else rows.set(print, [y]);
  }
  const index = { byRow, masks, rows };
  fingerprints.set(frame, index);
  return index;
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

// Per-tile tallies of one measurement; measurements never overlap in time.
const tileSamples = new Int32Array(36);
const tileInformative = new Int32Array(36);
const tileStable = new Int32Array(36);
const tileSum = new Float64Array(36);
const tileMeans = new Float64Array(36);

export function measureOverlap(
  upper: AnalysisFrame,
  lower: AnalysisFrame,
  overlap: number,
  columnBudget = 42,
  rowBudget = 64,
): OverlapMetrics {
  const w = upper.width;
  const h = upper.height;
  const plan = columnPlan(w, columnBudget);
  const fu = factsOf(upper, plan);
  const fl = factsOf(lower, plan);
  const margin = overlap > 4 ? 1 : 0;
  const span = overlap - 2 * margin;
  const rows = Math.max(0, Math.min(rowBudget, span));
  const columns = plan.xs.length;
  const tiles = plan.tiles;
  const { pixels: pu, gradients: gu } = fu;
  const { pixels: pl, gradients: gl } = fl;
  tileSamples.fill(0);
  tileInformative.fill(0);
  tileStable.fill(0);
  tileSum.fill(0);
  let informativeSamples = 0;
  let stableSamples = 0;
  let informativeRows = 0;
  for (let k = 0; k < rows; k += 1) {
    const row = margin + samplePosition(k, rows, span);
    const uy = h - overlap + row;
    fu.prepare(uy);
    fl.prepare(row);
    const tileRow = tileOf(k, rows) * 6;
    let rowInformative = false;
    for (let j = 0, u = uy * columns, l = row * columns; j < columns; j += 1, u += 1, l += 1) {
      const tile = tileRow + tiles[j]!;
      tileSamples[tile]! += 1;
      if (!pu[u * 4 + 3] && !pl[l * 4 + 3]) continue;
      const c = (Math.abs(pu[u * 4]! - pl[l * 4]!) + Math.abs(pu[u * 4 + 1]! - pl[l * 4 + 1]!) + Math.abs(pu[u * 4 + 2]! - pl[l * 4 + 2]!)) / 3;
      const g = (Math.abs(gu[u * 2]! - gl[l * 2]!) + Math.abs(gu[u * 2 + 1]! - gl[l * 2 + 1]!)) / 2;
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
  let informativeTiles = 0;
  let matched = 0;
  let matchedColumns = 0;
  let matchedRows = 0;
  for (let tile = 0; tile < 36; tile += 1) {
    if (tileSamples[tile]! === 0 || tileInformative[tile]! < Math.max(1, Math.ceil(0.03 * tileSamples[tile]!))) continue;
    const mean = tileSum[tile]! / tileInformative[tile]!;
    tileMeans[informativeTiles] = mean;
    informativeTiles += 1;
    if (tileStable[tile]! / tileInformative[tile]! >= 0.52 && mean <= 32) {
      matched += 1;
      matchedColumns |= 1 << tile % 6;
      matchedRows |= 1 << Math.floor(tile / 6);
    }
  }
  // Ascending, by insertion: at most 36 numbers.
  const means = tileMeans;
  for (let i = 1; i < informativeTiles; i += 1) {
    const value = means[i]!;
    let at = i;
    for (; at > 0 && means[at - 1]! > value; at -= 1) means[at] = means[at - 1]!;
    means[at] = value;
  }
  const best = Math.max(1, Math.ceil(0.6 * informativeTiles));
  let bestSum = 0;
  for (let i = 0; i < best && i < informativeTiles; i += 1) bestSum += means[i]!;
  return {
    score: informativeTiles ? bestSum / best : Infinity,
    informativeSamples,
    informativeRows,
    sampledRows: rows,
    informativeStableRatio: informativeSamples ? stableSamples / informativeSamples : 0,
    informativeTiles,
    tileSupport: informativeTiles ? matched / informativeTiles : 0,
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

/** Which step of the search settled the answer, for tests and profiles. */
export type OverlapSearch = 'identical' | 'prediction' | 'quick' | 'votes' | 'full' | 'exact';

export interface Overlap {
  overlapRows: number;
  score: number;
  unchanged: boolean;
  rank: number;
  search: OverlapSearch;
}

// Moves the search without a prediction tries before the whole range: small
// moves first, then up to a quarter of the frame and at least 128 rows, since
// one wheel click moves a view 40 to 100 px, and twice that at scale 2.
const SMALL_MOVE_ROWS = 64;
const QUICK_MOVE_ROWS = 128;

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
  if (bytesEqual(upper.data, 0, lower.data, 0, upper.data.length)) {
    return { overlapRows: h, score: 0, unchanged: true, rank: 0, search: 'identical' };
  }

  const zero = measureOverlap(upper, lower, h);
  const unchanged: Omit<Overlap, 'search'> | null = passesUnchanged(zero)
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

  // The last resort for texture that the sampled columns miss, such as a
  // terminal's short lines in one narrow column: the one overlap whose rows are
  // byte for byte the same and hold rows seen at most twice in the frame (not a
  // border or a blank line) in several runs. Two such overlaps (content that
  // repeats) leave the frames unmatched.
  const uniqueExactOverlap = (): number | null => {
    const { byRow, rows } = printsOf().lower;
    const distinct = (k: number) => {
      const print = byRow[k] ?? null;
      return print !== null && (rows.get(print)?.length ?? 0) <= 2 ? 1 : 0;
    };
    let found: number | null = null;
    for (let overlap = lo; overlap <= hi; overlap += 1) {
      if (!exactOverlap(upper, lower, overlap)) continue;
      const spread = spreadOf(overlap, distinct);
      if (spread.runs < 3 || spread.tileRows < 3) continue;
      if (found !== null) return null;
      found = overlap;
    }
    return found;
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
  const answer = (c: Refined, search: OverlapSearch): Overlap => {
    if (unchanged && !beatsUnchanged(c)) return { ...unchanged, search };
    return { overlapRows: c.overlap, score: c.exact ? 0 : c.metrics.score, unchanged: false, rank: c.rank, search };
  };
  // The 48 best overlaps by a quick scan.
  const scan = (overlaps: number[]) =>
    overlaps
      .map((overlap) => ({ overlap, rank: rankOf(measureOverlap(upper, lower, overlap, 16, 64)) }))
      .sort((a, b) => a.rank - b.rank || b.overlap - a.overlap)
      .slice(0, 48)
      .map((s) => s.overlap);

  const movesUpTo = (from: number, to: number) => {
    const overlaps: number[] = [];
    for (let m = from; m <= Math.min(to, h - lo); m += 1) overlaps.push(h - m);
    return overlaps;
  };

  let choice: Refined | null;
  let search: OverlapSearch;
  if (predicted !== null) {
    search = 'prediction';
    const q = Math.round(predicted);
    for (let r = 0; r <= 8; r += 1) {
      for (const movement of r === 0 ? [q] : [q - r, q + r]) if (movement > 0) refine(h - movement);
      choice = choose();
      if (early(choice)) return answer(choice!, search);
    }
  } else {
    search = 'quick';
    scan(movesUpTo(1, SMALL_MOVE_ROWS)).slice(0, 6).forEach(refine);
    choice = choose();
    if (early(choice)) return answer(choice!, search);
    scan(movesUpTo(SMALL_MOVE_ROWS + 1, Math.max(QUICK_MOVE_ROWS, Math.ceil(h / 4))))
      .slice(0, 6)
      .forEach(refine);
  }
  choice = choose();
  if (early(choice)) return answer(choice!, search);
  if (sparse) {
    search = 'votes';
    votedOverlaps().forEach(refine);
    choice = choose();
    if (early(choice)) return answer(choice!, search);
  }
  search = 'full';
  const all: number[] = [];
  for (let overlap = lo; overlap <= hi; overlap += 1) all.push(overlap);
  scan(all).forEach(refine);
  choice = choose();
  if (!choice) {
    votedOverlaps().slice(0, 8).forEach(refine);
    choice = choose();
    if (!choice) {
      const exact = uniqueExactOverlap();
      if (exact !== null) return { overlapRows: exact, score: 0, unchanged: false, rank: 0, search: 'exact' };
      return unchanged ? { ...unchanged, search } : null;
    }
  }
  return answer(choice, search);
}
