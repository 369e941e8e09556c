import { describe, expect, it } from 'vitest';
import {
  PNG_COLOR_MISMATCH,
  PNG_HEADER_INVALID,
  PNG_INCOMPLETE,
  PNG_INVALID,
  PNG_TRUNCATED,
  PngColorDescriptionError,
  describePngColor,
  pngChunk,
} from './pngColor';

const SIGNATURE = Uint8Array.of(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a);
const IHDR = pngChunk('IHDR', Uint8Array.of(0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0));
// A 1 × 1 transparent pixel, deflated.
const IDAT = pngChunk('IDAT', Uint8Array.of(0x78, 0x9c, 0x63, 0x60, 0x00, 0x02, 0x00, 0x00, 0x05, 0x00, 0x01));
const IEND = pngChunk('IEND', new Uint8Array());

const concat = (...parts: Uint8Array[]) => {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
};
const png = (...middle: Uint8Array[]) => concat(SIGNATURE, IHDR, ...middle, IDAT, IEND);
const chunkTypes = (bytes: Uint8Array) => {
  const types: string[] = [];
  const view = new DataView(bytes.buffer, bytes.byteOffset);
  for (let at = 8; at < bytes.length; at += 12 + view.getUint32(at)) types.push(String.fromCharCode(...bytes.subarray(at + 4, at + 8)));
  return types;
};

describe('PNG colour description', () => {
  it.each([
    ['srgb', 'sRGB', [0]],
    ['display-p3', 'cICP', [12, 13, 0, 1]],
  ] as const)('inserts one chunk right after IHDR for %s', (space, type, data) => {
    const out = describePngColor(png(), space);
    expect(chunkTypes(out)).toEqual(['IHDR', type, 'IDAT', 'IEND']);
    expect(out.subarray(33, 33 + 12 + data.length)).toEqual(pngChunk(type, Uint8Array.from(data)));
  });

  it.each([
    ['iCCP for srgb', pngChunk('iCCP', Uint8Array.of(1, 2, 3)), 'srgb'],
    ['iCCP for display-p3', pngChunk('iCCP', Uint8Array.of(1, 2, 3)), 'display-p3'],
    ['sRGB for srgb', pngChunk('sRGB', Uint8Array.of(0)), 'srgb'],
    ['matching cICP', pngChunk('cICP', Uint8Array.of(12, 13, 0, 1)), 'display-p3'],
  ] as const)('passes %s through byte for byte', (_name, chunk, space) => {
    const input = png(chunk);
    expect(describePngColor(input, space)).toBe(input);
  });

  const truncated = png().subarray(0, 40);
  const noHeader = concat(SIGNATURE, pngChunk('IDAT', new Uint8Array(13)), IEND);
  const cases: [string, Uint8Array, string, string][] = [
    ['sRGB given to display-p3', png(pngChunk('sRGB', Uint8Array.of(0))), 'display-p3', PNG_COLOR_MISMATCH],
    ['a cICP of other primaries', png(pngChunk('cICP', Uint8Array.of(1, 13, 0, 1))), 'display-p3', PNG_COLOR_MISMATCH],
    ['too short', SIGNATURE, 'srgb', PNG_INVALID],
    ['no signature', concat(new Uint8Array(8), IHDR, IEND), 'srgb', PNG_INVALID],
    ['a chunk past the end', truncated, 'srgb', PNG_TRUNCATED],
    ['IDAT first', noHeader, 'srgb', PNG_HEADER_INVALID],
    ['no IEND', concat(SIGNATURE, IHDR, IDAT), 'srgb', PNG_INCOMPLETE],
    ['bytes after IEND', concat(png(), Uint8Array.of(0)), 'srgb', PNG_INCOMPLETE],
    ['trailing chunk after IEND', concat(png(), IEND), 'srgb', PNG_INCOMPLETE],
  ];
  it.each(cases)('refuses %s', (_name, input, space, message) => {
    let thrown: unknown;
    try {
      describePngColor(input, space as 'srgb');
    } catch (error) {
      thrown = error;
    }
    expect(thrown).toBeInstanceOf(PngColorDescriptionError);
    expect((thrown as Error).message).toBe(message);
  });

  it('refuses a chunk type that is not four letters', () => {
    expect(() => pngChunk('sRG', new Uint8Array())).toThrow(PngColorDescriptionError);
  });
});
