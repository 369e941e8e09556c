// Tags a rendered PNG with the colour space it was drawn in. Engines write PNGs
// without colour chunks, and an untagged Display P3 image would be read as sRGB
// by every viewer; a chunk that is already there is trusted and kept.
import type { ColorSpace } from '../model/types';

export const PNG_INVALID = 'The screenshot renderer returned an invalid PNG.';
export const PNG_TRUNCATED = 'The screenshot renderer returned a truncated PNG.';
export const PNG_HEADER_INVALID = 'The screenshot renderer returned an invalid PNG header.';
export const PNG_INCOMPLETE = 'The screenshot renderer returned an incomplete PNG.';
export const PNG_COLOR_MISMATCH = 'The screenshot renderer returned mismatched PNG color metadata.';
export const PNG_CHUNK_TYPE_INVALID = 'The PNG color metadata type is invalid.';

/** Every failure of the colour step, so the editor can word it as a profile problem. */
export class PngColorDescriptionError extends Error {
  override name = 'PngColorDescriptionError';
}

const SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

// Colour primaries, transfer, matrix, full range: Display P3 or sRGB primaries with the sRGB curve.
const CICP: Readonly<Record<ColorSpace, readonly number[]>> = { 'display-p3': [12, 13, 0, 1], srgb: [1, 13, 0, 1] };

let crcTable: Uint32Array | null = null;
function crc32(bytes: Uint8Array): number {
  if (!crcTable) {
    crcTable = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      crcTable[n] = c >>> 0;
    }
  }
  let crc = 0xffffffff;
  for (const b of bytes) crc = crcTable[(crc ^ b) & 0xff]! ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

export function pngChunk(type: string, data: Uint8Array): Uint8Array {
  if (!/^[\x21-\x7e]{4}$/.test(type)) throw new PngColorDescriptionError(PNG_CHUNK_TYPE_INVALID);
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
  return out;
}

type Chunk = { type: string; start: number; data: Uint8Array };

function chunksOf(png: Uint8Array): Chunk[] {
  if (png.length < 33 || SIGNATURE.some((b, i) => png[i] !== b)) throw new PngColorDescriptionError(PNG_INVALID);
  const view = new DataView(png.buffer, png.byteOffset, png.byteLength);
  const chunks: Chunk[] = [];
  let at = 8;
  let ended = false;
  while (at < png.length) {
    if (at + 8 > png.length) throw new PngColorDescriptionError(PNG_TRUNCATED);
    const length = view.getUint32(at);
    const type = String.fromCharCode(...png.subarray(at + 4, at + 8));
    const end = at + 12 + length;
    if (end > png.length) throw new PngColorDescriptionError(PNG_TRUNCATED);
    if (chunks.length === 0 && (type !== 'IHDR' || length !== 13)) throw new PngColorDescriptionError(PNG_HEADER_INVALID);
    chunks.push({ type, start: at, data: png.subarray(at + 8, at + 8 + length) });
    at = end;
    if (type === 'IEND') {
      ended = true;
      break;
    }
  }
  if (!ended || at !== png.length || chunks[0]?.type !== 'IHDR') throw new PngColorDescriptionError(PNG_INCOMPLETE);
  return chunks;
}

/** The PNG with a colour description for `colorSpace`; the same bytes when it already carries one. */
export function describePngColor(png: Uint8Array, colorSpace: ColorSpace = 'srgb'): Uint8Array {
  const chunks = chunksOf(png);
  const expected = CICP[colorSpace];
  const has = (type: string) => chunks.some((c) => c.type === type);
  if (colorSpace === 'display-p3' && has('sRGB')) throw new PngColorDescriptionError(PNG_COLOR_MISMATCH);
  for (const c of chunks) {
    if (c.type === 'cICP' && c.data.length === 4 && expected.some((v, i) => c.data[i] !== v)) throw new PngColorDescriptionError(PNG_COLOR_MISMATCH);
  }
  if (has('iCCP') || has('sRGB') || has('cICP')) return png;
  const inserted = colorSpace === 'display-p3' ? pngChunk('cICP', Uint8Array.from(expected)) : pngChunk('sRGB', Uint8Array.of(0));
  const afterHeader = 8 + 12 + 13;
  const out = new Uint8Array(png.length + inserted.length);
  out.set(png.subarray(0, afterHeader), 0);
  out.set(inserted, afterHeader);
  out.set(png.subarray(afterHeader), afterHeader + inserted.length);
  return out;
}
