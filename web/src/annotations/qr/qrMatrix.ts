/**
 * QR Code model 2, versions 1 to 4 at error-correction level M, byte mode and
 * always mask 0. Annotation codes hold short links and texts, so a small fixed
 * encoder is enough and draws the same code on every engine.
 */

export const QR_TOO_LONG = 'The QR payload is too long (max 62 bytes at error level M).';
export const QR_PLACEMENT_FAILED = 'QR module placement did not consume all codewords.';

type VersionInfo = { data: number; total: number; blocks: number };

const VERSIONS: readonly VersionInfo[] = [
  { data: 16, total: 26, blocks: 1 },
  { data: 28, total: 44, blocks: 1 },
  { data: 44, total: 70, blocks: 1 },
  { data: 64, total: 100, blocks: 2 },
];

/** Level M with mask 0, already masked with 0x5412 as the format information. */
const FORMAT_BITS = 0x5412;
const QUIET_ZONE = 4;

export const MAX_QR_BYTES = 62;

export function qrByteLength(text: string): number {
  return new TextEncoder().encode(text).length;
}

// GF(256) over 0x11D.
const EXP = new Uint8Array(512);
const LOG = new Uint8Array(256);
{
  let x = 1;
  for (let i = 0; i < 255; i += 1) {
    EXP[i] = x;
    LOG[x] = i;
    x <<= 1;
    if (x & 0x100) x ^= 0x11d;
  }
  for (let i = 255; i < 512; i += 1) EXP[i] = EXP[i - 255]!;
}
const mul = (a: number, b: number) => (a === 0 || b === 0 ? 0 : EXP[LOG[a]! + LOG[b]!]!);

function generator(degree: number): number[] {
  let g = [1];
  for (let i = 0; i < degree; i += 1) {
    const next = new Array<number>(g.length + 1).fill(0);
    for (let j = 0; j < g.length; j += 1) {
      next[j] = next[j]! ^ g[j]!;
      next[j + 1] = next[j + 1]! ^ mul(g[j]!, EXP[i]!);
    }
    g = next;
  }
  return g;
}

function errorCorrection(data: readonly number[], degree: number): number[] {
  const g = generator(degree);
  const rest = [...data, ...new Array<number>(degree).fill(0)];
  for (let i = 0; i < data.length; i += 1) {
    const factor = rest[i]!;
    if (factor === 0) continue;
    for (let j = 0; j < g.length; j += 1) rest[i + j] = rest[i + j]! ^ mul(g[j]!, factor);
  }
  return rest.slice(data.length);
}

function dataCodewords(bytes: Uint8Array, capacity: number): number[] {
  const bits: number[] = [];
  const put = (value: number, length: number) => {
    for (let i = length - 1; i >= 0; i -= 1) bits.push((value >>> i) & 1);
  };
  put(0b0100, 4);
  put(bytes.length, 8);
  for (const b of bytes) put(b, 8);
  put(0, Math.min(4, capacity * 8 - bits.length));
  while (bits.length % 8 !== 0) bits.push(0);
  const words: number[] = [];
  for (let i = 0; i < bits.length; i += 8) words.push(bits.slice(i, i + 8).reduce((acc, bit) => (acc << 1) | bit, 0));
  for (let pad = 0; words.length < capacity; pad += 1) words.push(pad % 2 === 0 ? 236 : 17);
  return words;
}

function interleaved(data: number[], info: VersionInfo): number[] {
  const perBlock = info.data / info.blocks;
  const ecPerBlock = (info.total - info.data) / info.blocks;
  const blocks = Array.from({ length: info.blocks }, (_, i) => data.slice(i * perBlock, (i + 1) * perBlock));
  const ec = blocks.map((b) => errorCorrection(b, ecPerBlock));
  const out: number[] = [];
  for (let i = 0; i < perBlock; i += 1) for (const b of blocks) out.push(b[i]!);
  for (let i = 0; i < ecPerBlock; i += 1) for (const e of ec) out.push(e[i]!);
  return out;
}

/** The code's modules, true for dark, with the 4-module quiet zone on every side. */
export function qrMatrix(text: string): boolean[][] {
  const bytes = new TextEncoder().encode(text);
  const index = VERSIONS.findIndex((v) => bytes.length * 8 + 12 <= v.data * 8);
  const info = VERSIONS[index];
  if (!info) throw new Error(QR_TOO_LONG);
  const version = index + 1;
  const size = 17 + 4 * version;
  const codewords = interleaved(dataCodewords(bytes, info.data), info);

  const dark = Array.from({ length: size }, () => new Array<boolean>(size).fill(false));
  const reserved = Array.from({ length: size }, () => new Array<boolean>(size).fill(false));
  const set = (row: number, col: number, value: boolean) => {
    if (row < 0 || col < 0 || row >= size || col >= size) return;
    dark[row]![col] = value;
    reserved[row]![col] = true;
  };

  // Finder patterns with their light separators.
  for (const [r0, c0] of [[0, 0], [0, size - 7], [size - 7, 0]] as const) {
    for (let r = -1; r <= 7; r += 1) {
      for (let c = -1; c <= 7; c += 1) {
        const ring = Math.max(Math.abs(r - 3), Math.abs(c - 3));
        set(r0 + r, c0 + c, ring !== 2 && ring !== 4);
      }
    }
  }
  for (let i = 8; i < size - 8; i += 1) {
    set(6, i, i % 2 === 0);
    set(i, 6, i % 2 === 0);
  }
  if (version >= 2) {
    const centre = size - 7;
    for (let r = -2; r <= 2; r += 1) for (let c = -2; c <= 2; c += 1) set(centre + r, centre + c, Math.max(Math.abs(r), Math.abs(c)) !== 1);
  }

  // Format information in both standard places; bit 0 is the least significant.
  const formatBit = (i: number) => ((FORMAT_BITS >>> i) & 1) === 1;
  for (let i = 0; i <= 5; i += 1) set(i, 8, formatBit(i));
  set(7, 8, formatBit(6));
  set(8, 8, formatBit(7));
  set(8, 7, formatBit(8));
  for (let i = 9; i < 15; i += 1) set(8, 14 - i, formatBit(i));
  for (let i = 0; i < 8; i += 1) set(8, size - 1 - i, formatBit(i));
  for (let i = 8; i < 15; i += 1) set(size - 15 + i, 8, formatBit(i));
  set(size - 8, 8, true);

  let bitIndex = 0;
  const totalBits = codewords.length * 8;
  let upwards = true;
  for (let right = size - 1; right >= 1; right -= 2) {
    if (right === 6) right = 5;
    for (let step = 0; step < size; step += 1) {
      const row = upwards ? size - 1 - step : step;
      for (const col of [right, right - 1]) {
        if (reserved[row]![col]) continue;
        let bit = false;
        if (bitIndex < totalBits) bit = ((codewords[bitIndex >>> 3]! >>> (7 - (bitIndex & 7))) & 1) === 1;
        bitIndex += 1;
        dark[row]![col] = bit !== ((row + col) % 2 === 0);
      }
    }
    upwards = !upwards;
  }
  if (Math.min(bitIndex, totalBits) !== totalBits) throw new Error(QR_PLACEMENT_FAILED);

  const full = size + 2 * QUIET_ZONE;
  return Array.from({ length: full }, (_, r) =>
    Array.from({ length: full }, (_, c) => dark[r - QUIET_ZONE]?.[c - QUIET_ZONE] ?? false),
  );
}
