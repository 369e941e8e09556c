import { describe, expect, it } from 'vitest';
import { untaggedJpeg } from './untaggedJpeg';

const segment = (marker: number, payload: string) => {
  const length = payload.length + 2;
  return String.fromCharCode(0xff, marker, length >> 8, length & 0xff) + payload;
};
const SOI = '\xff\xd8';
const JFIF = segment(0xe0, 'JFIF\0\x01\x01\0\0\x01\0\x01\0\0');
// A profile longer than 255 bytes, so its length needs both bytes.
const ICC = segment(0xe2, `ICC_PROFILE\0\x01\x01${'p'.repeat(300)}`);
const OTHER_APP2 = segment(0xe2, 'FPXR\0data');
const TABLES = segment(0xdb, '\0' + 'q'.repeat(64));
// The scan: its header, then entropy-coded bytes that may hold 0xff 0x00 and
// markers of their own, all of which must pass untouched.
const SCAN = segment(0xda, '\x01\x01\0\0?\0') + 'ab\xff\0cd\xff\xd0ef\xff\xe2gh' + '\xff\xd9';
const url = (bytes: string) => `data:image/jpeg;base64,${btoa(bytes)}`;

describe('untaggedJpeg', () => {
  it('drops the colour profile and keeps every other byte in order', () => {
    expect(untaggedJpeg(url(SOI + JFIF + ICC + TABLES + SCAN))).toBe(url(SOI + JFIF + TABLES + SCAN));
    // Where the encoder puts it first, and beside an APP2 that is not a profile.
    expect(untaggedJpeg(url(SOI + ICC + OTHER_APP2 + JFIF + SCAN))).toBe(url(SOI + OTHER_APP2 + JFIF + SCAN));
  });

  it.each([
    ['an untagged JPEG', url(SOI + JFIF + TABLES + SCAN)],
    ['a PNG', 'data:image/png;base64,iVBORw0KGgo='],
    ['a JPEG without its start marker', url(JFIF + ICC + SCAN)],
    ['a segment running past the end', url(SOI + JFIF + ICC.slice(0, 40))],
    ['header bytes that are no marker', url(SOI + 'xx' + ICC + SCAN)],
    ['a JPEG that ends before its scan', url(SOI + JFIF + ICC)],
    ['text that is not Base64', 'data:image/jpeg;base64,*not base64*'],
    ['an empty canvas answer', 'data:,'],
  ])('returns %s as it was', (_, input) => {
    expect(untaggedJpeg(input)).toBe(input);
  });
});
