import { COLOR_FORMATS, annotationCss, colorText, componentsHex, convertColor, cssColor, hexComponents, normalizeHex, type ColorFormat, type ColorValue } from './color';
import { ACTIVE_COLOR_KEY, readRememberedColor, writeRememberedColor } from './rememberedColor';

describe('hex normalisation', () => {
  it.each([
    [' #AbC ', '#AABBCC'],
    ['#ff315f', '#FF315F'],
    ['#abcd', null],
    ['abc', null],
    ['#12345', null],
    ['#ff315f80', null],
    ['', null],
  ])('%j → %j', (text, expected) => {
    expect(normalizeHex(text)).toBe(expected);
  });

  it('components and their hex round-trip, clamping out-of-range components', () => {
    expect(hexComponents('#ff0080')).toEqual([1, 0, 128 / 255]);
    expect(componentsHex([1.2, -0.1, 0.5])).toBe('#FF0080');
    expect(() => hexComponents('#abcd')).toThrow('The color must be a six-digit hex value.');
  });
});

describe('conversion between sRGB and Display P3', () => {
  it.each<[ColorValue, 'srgb' | 'display-p3', { hex: string; clipped: boolean }]>([
    [{ hex: '#FF0000', colorSpace: 'srgb' }, 'display-p3', { hex: '#EA3323', clipped: false }],
    [{ hex: '#FF0000', colorSpace: 'display-p3' }, 'srgb', { hex: '#FF0000', clipped: true }],
    [{ hex: '#336699', colorSpace: 'display-p3' }, 'srgb', { hex: '#1B689D', clipped: false }],
    [{ hex: '#000000', colorSpace: 'srgb' }, 'display-p3', { hex: '#000000', clipped: false }],
    [{ hex: '#abc', colorSpace: 'srgb' }, 'srgb', { hex: '#AABBCC', clipped: false }],
  ])('%j to %s', (value, target, expected) => {
    expect(convertColor(value, target)).toEqual({ ...expected, colorSpace: target });
  });
});

describe('colour texts', () => {
  const p3: ColorValue = { hex: '#ff315f', colorSpace: 'display-p3' };
  const srgb: ColorValue = { hex: '#ff315f', colorSpace: 'srgb' };
  it.each<[ColorValue, ColorFormat, string]>([
    [p3, 'hex', '#FF315F (Display P3)'],
    [p3, 'rgb', 'Display P3 rgb(255, 49, 95)'],
    [p3, 'hsl', 'Display P3 hsl(347 100% 60%)'],
    [p3, 'css', 'color(display-p3 1.00000 0.19216 0.37255)'],
    [p3, 'swiftui', 'Color(.displayP3, red: 1.00000, green: 0.19216, blue: 0.37255, opacity: 1)'],
    [p3, 'nscolor', 'NSColor(displayP3Red: 1.00000, green: 0.19216, blue: 0.37255, alpha: 1)'],
    [srgb, 'hex', '#FF315F'],
    [srgb, 'rgb', 'sRGB rgb(255, 49, 95)'],
    [srgb, 'hsl', 'sRGB hsl(347 100% 60%)'],
    [srgb, 'css', '#FF315F'],
    [srgb, 'swiftui', 'Color(red: 1.00000, green: 0.19216, blue: 0.37255)'],
    [srgb, 'nscolor', 'NSColor(srgbRed: 1.00000, green: 0.19216, blue: 0.37255, alpha: 1)'],
    [{ hex: '#808080', colorSpace: 'srgb' }, 'hsl', 'sRGB hsl(0 0% 50%)'],
    [{ hex: '#00ff00', colorSpace: 'srgb' }, 'hsl', 'sRGB hsl(120 100% 50%)'],
  ])('%j as %s', (value, format, text) => {
    expect(colorText(value, format)).toBe(text);
  });

  it('every format refuses a hex that does not normalise; the CSS colour falls back to black', () => {
    for (const format of COLOR_FORMATS) expect(() => colorText({ hex: 'red', colorSpace: 'srgb' }, format)).toThrow('The color must be a six-digit hex value.');
    expect(cssColor({ hex: 'red', colorSpace: 'srgb' })).toBe('#000000');
  });
});

describe('remembered colour', () => {
  const storageWith = (text: string | null) => ({ getItem: () => text, setItem: vi.fn() });
  it.each([
    ['{"hex":"#F00","colorSpace":"srgb"}', { hex: '#ff0000', colorSpace: 'srgb' }],
    ['{"hex":"#22C7F2","colorSpace":"display-p3"}', { hex: '#22c7f2', colorSpace: 'display-p3' }],
    ['{"hex":"#22C7F2","colorSpace":"rec2020"}', null],
    ['{"hex":"blue","colorSpace":"srgb"}', null],
    ['["#ff0000","srgb"]', null],
    ['not json', null],
    [null, null],
  ])('%j reads as %j', (text, expected) => {
    expect(readRememberedColor(storageWith(text))).toEqual(expected);
  });

  it('storage failures read as nothing and writes are ignored', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('quota');
      },
    };
    expect(readRememberedColor(broken)).toBeNull();
    expect(() => writeRememberedColor({ hex: '#ff0000', colorSpace: 'srgb' }, broken)).not.toThrow();
    const storage = storageWith(null);
    writeRememberedColor({ hex: '#ff0000', colorSpace: 'display-p3' }, storage);
    expect(storage.setItem).toHaveBeenCalledWith(ACTIVE_COLOR_KEY, '{"hex":"#ff0000","colorSpace":"display-p3"}');
  });
});

it.each([
  ['#ff0000', 'srgb', '#ff0000'],
  ['#ff000080', undefined, '#ff000080'],
  ['#ff0000', 'display-p3', 'color(display-p3 1.00000 0.00000 0.00000)'],
  ['#FF000080', 'display-p3', 'color(display-p3 1.00000 0.00000 0.00000 / 0.50196)'],
] as const)('annotation colour %s in %s draws as %s', (hex, space, css) => {
  expect(annotationCss(hex, space)).toBe(css);
});
