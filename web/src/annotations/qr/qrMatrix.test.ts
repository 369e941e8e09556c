import { QR_TOO_LONG, qrMatrix } from './qrMatrix';

const finderAt = (m: boolean[][], row: number, col: number) =>
  [0, 1, 2, 3, 4, 5, 6].map((r) => [0, 1, 2, 3, 4, 5, 6].map((c) => (m[row + r]![col + c] ? 1 : 0)).join('')).join('/');
const FINDER = '1111111/1000001/1011101/1011101/1011101/1000001/1111111';

describe('QR matrix', () => {
  it.each([
    ['x', 29],
    ['x'.repeat(14), 29],
    ['x'.repeat(15), 33],
    ['x'.repeat(62), 41],
    ['é'.repeat(31), 41],
  ])('%j needs %i modules with the quiet zone', (text, side) => {
    const m = qrMatrix(text);
    expect(m.length).toBe(side);
    expect(m.every((row) => row.length === side)).toBe(true);
    const n = side - 8;
    expect([finderAt(m, 4, 4), finderAt(m, 4, 4 + n - 7), finderAt(m, 4 + n - 7, 4)]).toEqual([FINDER, FINDER, FINDER]);
    expect(m[0]!.some(Boolean) || m[side - 1]!.some(Boolean) || m.some((row) => row[0] || row[side - 1])).toBe(false);
  });

  it.each([['x'.repeat(63)], ['é'.repeat(32)]])('refuses %j', (text) => {
    expect(() => qrMatrix(text)).toThrow(QR_TOO_LONG);
  });

  it('writes level M with mask 0 (0x5412) beside the top-left finder', () => {
    const m = qrMatrix('hello');
    // Row 8, columns 0..5 and 7, 8 of the code, read from the left, carry bits 14..7.
    const row = [0, 1, 2, 3, 4, 5, 7, 8].map((c) => (m[4 + 8]![4 + c] ? 1 : 0)).join('');
    expect(row).toBe((0x5412 >> 7).toString(2).padStart(8, '0'));
  });
});
