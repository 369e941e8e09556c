import type { ColorSpace } from '../model/types';

export type { ColorSpace };

/** A colour as the user picked it: gamma-encoded components in `colorSpace`. */
export type ColorValue = { hex: string; colorSpace: ColorSpace };
export type Components = [number, number, number];

export const COLOR_HEX_REQUIRED = 'The color must be a six-digit hex value.';

/** "#RRGGBB" in upper case, or null when `text` is no three- or six-digit hex colour. */
export function normalizeHex(text: string): string | null {
  const t = text.trim();
  if (/^#[0-9a-fA-F]{3}$/.test(t)) return `#${[...t.slice(1)].map((c) => c + c).join('')}`.toUpperCase();
  if (/^#[0-9a-fA-F]{6}$/.test(t)) return t.toUpperCase();
  return null;
}

export function hexComponents(hex: string): Components {
  const n = normalizeHex(hex);
  if (!n) throw new Error(COLOR_HEX_REQUIRED);
  return [1, 3, 5].map((i) => parseInt(n.slice(i, i + 2), 16) / 255) as Components;
}

export function componentsHex(components: readonly number[]): string {
  const byte = (c: number) => Math.round(Math.min(1, Math.max(0, c)) * 255).toString(16).toUpperCase().padStart(2, '0');
  return `#${components.slice(0, 3).map(byte).join('')}`;
}

type Matrix = readonly [readonly number[], readonly number[], readonly number[]];

const TO_XYZ: Record<ColorSpace, Matrix> = {
  srgb: [
    [0.4124564, 0.3575761, 0.1804375],
    [0.2126729, 0.7151522, 0.072175],
    [0.0193339, 0.119192, 0.9503041],
  ],
  'display-p3': [
    [0.48657095, 0.26566769, 0.19821729],
    [0.22897456, 0.69173852, 0.07928691],
    [0, 0.04511338, 1.04394437],
  ],
};

const FROM_XYZ: Record<ColorSpace, Matrix> = {
  srgb: [
    [3.2404542, -1.5371385, -0.4985314],
    [-0.969266, 1.8760108, 0.041556],
    [0.0556434, -0.2040259, 1.0572252],
  ],
  'display-p3': [
    [2.49349691, -0.93138362, -0.40271078],
    [-0.82948897, 1.76266406, 0.02362469],
    [0.03584583, -0.07617239, 0.95688452],
  ],
};

const CLIP_TOLERANCE = 0.000001;

const decode = (c: number) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
const encode = (c: number) => (c <= 0.0031308 ? 12.92 * c : 1.055 * c ** (1 / 2.4) - 0.055);
const apply = (m: Matrix, v: readonly number[]) => m.map((row) => row[0]! * v[0]! + row[1]! * v[1]! + row[2]! * v[2]!);

/** Converts between sRGB and Display P3; `clipped` says the colour lies outside the target gamut. */
export function convertColor(value: ColorValue, target: ColorSpace): ColorValue & { clipped: boolean } {
  const components = hexComponents(value.hex);
  if (value.colorSpace === target) return { hex: componentsHex(components), colorSpace: target, clipped: false };
  const linear = apply(FROM_XYZ[target], apply(TO_XYZ[value.colorSpace], components.map(decode)));
  const clipped = linear.some((c) => c < -CLIP_TOLERANCE || c > 1 + CLIP_TOLERANCE);
  const encoded = linear.map((c) => encode(Math.min(1, Math.max(0, c))));
  return { hex: componentsHex(encoded), colorSpace: target, clipped };
}

const five = (c: number) => c.toFixed(5);

/** The colour as canvases and SVG take it; Display P3 goes through CSS color(). */
export function cssColor(value: ColorValue): string {
  if (value.colorSpace !== 'display-p3') return normalizeHex(value.hex) ?? '#000000';
  const n = normalizeHex(value.hex);
  const components = n ? hexComponents(n) : [0, 0, 0];
  return `color(display-p3 ${components.map(five).join(' ')})`;
}

/**
 * Drawing colour of an annotation's hex, which may carry two alpha digits the
 * colour values above refuse; in Display P3 they become the color() alpha, so
 * the same stored colour is equally transparent in either space.
 */
export function annotationCss(hex: string, colorSpace: ColorSpace | undefined): string {
  if (colorSpace !== 'display-p3') return hex;
  const opaque = cssColor({ hex: hex.slice(0, 7), colorSpace });
  if (!/^#[0-9a-fA-F]{8}$/.test(hex)) return opaque;
  return `${opaque.slice(0, -1)} / ${five(parseInt(hex.slice(7), 16) / 255)})`;
}

export type ColorFormat = 'hex' | 'rgb' | 'hsl' | 'css' | 'swiftui' | 'nscolor';
export const COLOR_FORMATS: readonly ColorFormat[] = ['hex', 'rgb', 'hsl', 'css', 'swiftui', 'nscolor'];

function hsl([r, g, b]: Components): [number, number, number] {
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  const d = max - min;
  let h = 0;
  let s = 0;
  if (d !== 0) {
    s = d / (1 - Math.abs(2 * l - 1));
    if (max === r) h = ((g - b) / d) % 6;
    else if (max === g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h *= 60;
    if (h < 0) h += 360;
  }
  return [Math.round(h) % 360, Math.round(s * 100), Math.round(l * 100)];
}

/** The colour as text for copying, in one of the six formats. */
export function colorText(value: ColorValue, format: ColorFormat): string {
  const c = hexComponents(value.hex);
  const hex = componentsHex(c);
  const p3 = value.colorSpace === 'display-p3';
  const space = p3 ? 'Display P3' : 'sRGB';
  const [R, G, B] = c.map(five);
  switch (format) {
    case 'hex':
      return p3 ? `${hex} (Display P3)` : hex;
    case 'rgb':
      return `${space} rgb(${c.map((v) => Math.round(v * 255)).join(', ')})`;
    case 'hsl': {
      const [h, s, l] = hsl(c);
      return `${space} hsl(${h} ${s}% ${l}%)`;
    }
    case 'css':
      return cssColor({ hex, colorSpace: value.colorSpace });
    case 'swiftui':
      return p3
        ? `Color(.displayP3, red: ${R}, green: ${G}, blue: ${B}, opacity: 1)`
        : `Color(red: ${R}, green: ${G}, blue: ${B})`;
    case 'nscolor':
      return p3
        ? `NSColor(displayP3Red: ${R}, green: ${G}, blue: ${B}, alpha: 1)`
        : `NSColor(srgbRed: ${R}, green: ${G}, blue: ${B}, alpha: 1)`;
  }
}
