import { describe, expect, it } from 'vitest';
import { DEFAULT_BACKGROUND, backgroundLayout, gradientLine, matchesPreset, BACKGROUND_PRESETS, pickedColor, wellColor, withKind, windowButtons, type Background } from './backgroundLayout';

const bg = (changes: Partial<Background>): Background => ({ ...DEFAULT_BACKGROUND, kind: 'solid', ...changes });

describe('background layout', () => {
  it.each([
    ['medium padding raised to its minimum', 1000, 600, bg({ padding: 'medium' }), { paddingPixels: 16, outputWidthPixels: 1032, outputHeightPixels: 632 }],
    ['large padding cut to its maximum', 4000, 3000, bg({ padding: 'large' }), { paddingPixels: 96 }],
    ['padding shrinks so a side stays within 32768', 32760, 100, bg({ padding: 'large' }), { paddingPixels: 4, outputWidthPixels: 32768 }],
    ['original ignores padding, frame and shadow', 800, 600, bg({ kind: 'original', padding: 'large', windowFrame: 'dark', shadow: true }), { paddingPixels: 0, titleBarHeightPixels: 0, shadowBlurPixels: 0, outputWidthPixels: 800 }],
    ['transparent has no corners and no shadow', 800, 600, bg({ kind: 'transparent', padding: 'medium', cornerRadius: 'large', shadow: true }), { cornerRadiusPixels: 0, shadowBlurPixels: 0, shadowOffsetYPixels: 0, paddingPixels: 16 }],
    ['a small image gets the 14-pixel title bar', 100, 100, bg({ padding: 'small', windowFrame: 'light' }), { titleBarHeightPixels: 14, outputHeightPixels: 100 + 16 + 14 }],
    ['the title bar caps the corner radius', 1000, 1000, bg({ padding: 'small', windowFrame: 'light', cornerRadius: 'large' }), { titleBarHeightPixels: 36, cornerRadiusPixels: 36 }],
    ['shadow follows the padding', 1000, 1000, bg({ padding: 'large', shadow: true }), { paddingPixels: 50, shadowBlurPixels: 32.5, shadowOffsetYPixels: 8 }],
    ['a shadow without padding is none', 1000, 1000, bg({ padding: 'none', shadow: true }), { shadowBlurPixels: 0 }],
    ['blur radius from the padded size', 2000, 1000, bg({ kind: 'blur', padding: 'small' }), { paddingPixels: 10, backgroundBlurPixels: 51 }],
    ['blur radius has a floor', 100, 100, bg({ kind: 'blur' }), { backgroundBlurPixels: 12 }],
  ])('%s', (_name, w, h, b, expected) => {
    expect(backgroundLayout(w, h, b)).toMatchObject(expected);
  });

  it.each([
    [90, { x0: 0, y0: 50, x1: 200, y1: 50 }],
    [0, { x0: 100, y0: 100, x1: 100, y1: 0 }],
    [180, { x0: 100, y0: 0, x1: 100, y1: 100 }],
  ])('gradient line at %i°', (angle, expected) => {
    const line = gradientLine(200, 100, angle);
    for (const key of ['x0', 'y0', 'x1', 'y1'] as const) expect(line[key]).toBeCloseTo(expected[key], 9);
  });

  it('places the three window buttons by the title bar height', () => {
    expect(windowButtons(36, 1000).map(({ x, y }) => [x, y])).toEqual([
      [36 * 0.16 * 2.5, 18],
      [36 * 0.16 * 5.5, 18],
      [36 * 0.16 * 8.5, 18],
    ]);
  });
});

describe('background choices', () => {
  it('matches presets by their keys and frame', () => {
    const matches = (v: Background) => BACKGROUND_PRESETS.filter((p) => matchesPreset(v, p.changes)).map((p) => p.id);
    expect(matches({ ...DEFAULT_BACKGROUND, padding: 'large' })).toEqual(['original']);
    expect(matches({ ...DEFAULT_BACKGROUND, kind: 'solid', color: '#F2F4F8FF', padding: 'medium', cornerRadius: 'medium', shadow: true })).toEqual(['clean']);
    expect(matches({ ...DEFAULT_BACKGROUND, kind: 'solid', color: '#F2F4F8FF', padding: 'medium', cornerRadius: 'medium', shadow: true, windowFrame: 'dark' })).toEqual([]);
  });

  it.each([
    ['gradient from original fills in spacing, corners and shadow', DEFAULT_BACKGROUND, 'gradient', { kind: 'gradient', padding: 'small', cornerRadius: 'medium', shadow: true }],
    ['solid from gradient changes only the kind', bg({ kind: 'gradient', padding: 'large', cornerRadius: 'none', shadow: false }), 'solid', { kind: 'solid', padding: 'large', cornerRadius: 'none', shadow: false }],
    ['transparent drops corners and shadow', bg({ cornerRadius: 'large', shadow: true }), 'transparent', { cornerRadius: 'none', shadow: false }],
  ] as const)('%s', (_name, from, kind, expected) => {
    expect(withKind(from, kind)).toMatchObject(expected);
  });

  it('shows and stores well colours', () => {
    expect([wellColor('#12345678'), wellColor('red'), wellColor('#123456')]).toEqual(['#123456', '#111827', '#111827']);
    expect([pickedColor('#a1b2c3'), pickedColor('#abc')]).toEqual(['#A1B2C3FF', null]);
  });
});
