// Where a screenshot sits on its output background. The settings preview, the
// editor's stage and the flattened output all take their numbers from here, so
// what the person sees is what gets saved.
import { defaultScreenshotBackground, normalizeBackground, type BackgroundPadding } from '../../shared/defaults';

export type BackgroundKind = 'original' | 'transparent' | 'solid' | 'gradient' | 'blur';
export type BackgroundSize = BackgroundPadding;
export type WindowFrame = 'none' | 'light' | 'dark';

export const BACKGROUND_KINDS: readonly BackgroundKind[] = ['original', 'transparent', 'solid', 'gradient', 'blur'];
export const BACKGROUND_SIZES: readonly BackgroundSize[] = ['none', 'small', 'medium', 'large'];
export const WINDOW_FRAMES: readonly WindowFrame[] = ['none', 'light', 'dark'];
export const GRADIENT_ANGLES: readonly number[] = [0, 45, 90, 135, 180];

export type Background = {
  kind: BackgroundKind;
  color: string;
  secondaryColor: string;
  angleDegrees: number;
  padding: BackgroundSize;
  cornerRadius: BackgroundSize;
  shadow: boolean;
  windowFrame?: WindowFrame;
};

export const DEFAULT_BACKGROUND: Readonly<Background> = Object.freeze({ ...(defaultScreenshotBackground as Background) });

export const normalizedBackground = (b: Background): Background => normalizeBackground(b);

export type BackgroundLayout = {
  titleBarHeightPixels: number;
  paddingPixels: number;
  outputWidthPixels: number;
  outputHeightPixels: number;
  backgroundBlurPixels: number;
  cornerRadiusPixels: number;
  shadowBlurPixels: number;
  shadowOffsetYPixels: number;
};

const PADDING: Readonly<Record<BackgroundSize, { ratio: number; minimum: number; maximum: number }>> = {
  none: { ratio: 0, minimum: 0, maximum: 0 },
  small: { ratio: 0.01, minimum: 8, maximum: 24 },
  medium: { ratio: 0.025, minimum: 16, maximum: 48 },
  large: { ratio: 0.05, minimum: 24, maximum: 96 },
};

const CORNER_RATIO: Readonly<Record<BackgroundSize, number>> = { none: 0, small: 0.025, medium: 0.05, large: 0.09 };

/** Output sides stay within what a canvas can hold on every engine we ship on. */
const MAX_SIDE = 32768;

// Halves go up, as the layout's rounding rule asks (Math.round already does for positives).
const round = (n: number) => Math.floor(n + 0.5);

export function backgroundLayout(width: number, height: number, background: Background): BackgroundLayout {
  const b = normalizedBackground(background);
  const m = Math.min(width, height);
  const level = PADDING[b.padding] ?? PADDING.none;
  let padding = 0;
  if (b.kind !== 'original' && b.padding !== 'none') {
    padding = Math.min(level.maximum, Math.max(level.minimum, round(m * level.ratio)));
    padding = Math.min(padding, Math.max(0, Math.floor(Math.min((MAX_SIDE - width) / 2, (MAX_SIDE - height) / 2))));
  }
  const framed = b.kind !== 'original' && b.kind !== 'transparent';
  const corner = framed ? round(m * (CORNER_RATIO[b.cornerRadius] ?? 0)) : 0;
  const titleBar =
    framed && (b.windowFrame === 'light' || b.windowFrame === 'dark')
      ? Math.max(0, Math.min(36, Math.max(14, round(m * 0.065)), MAX_SIDE - height - 2 * padding))
      : 0;
  const shadowed = b.shadow && padding > 0;
  return {
    titleBarHeightPixels: titleBar,
    paddingPixels: padding,
    outputWidthPixels: width + 2 * padding,
    outputHeightPixels: height + 2 * padding + titleBar,
    backgroundBlurPixels: b.kind === 'blur' ? Math.max(12, round(Math.max(width + 2 * padding, height + 2 * padding) * 0.025)) : 0,
    cornerRadiusPixels: titleBar > 0 ? Math.min(corner, titleBar) : corner,
    shadowBlurPixels: shadowed ? Math.max(12, padding * 0.65) : 0,
    shadowOffsetYPixels: shadowed ? Math.max(4, padding * 0.16) : 0,
  };
}

export type GradientLine = { x0: number; y0: number; x1: number; y1: number };

/** The CSS gradient line for `angle` across a w × h area: 0° runs bottom to top, 90° left to right. */
export function gradientLine(w: number, h: number, angleDegrees: number): GradientLine {
  const s = Math.sin((angleDegrees * Math.PI) / 180);
  const c = -Math.cos((angleDegrees * Math.PI) / 180);
  const L = Math.abs(w * s) + Math.abs(h * c);
  return { x0: w / 2 - (s * L) / 2, y0: h / 2 - (c * L) / 2, x1: w / 2 + (s * L) / 2, y1: h / 2 + (c * L) / 2 };
}

export const WINDOW_FRAME_COLORS: Readonly<Record<'light' | 'dark', { background: string; border: string }>> = {
  light: { background: '#ECEDEFFF', border: '#CFD1D5FF' },
  dark: { background: '#303236FF', border: '#484B50FF' },
};

export const WINDOW_BUTTON_COLORS: readonly string[] = ['#FF5F57', '#FEBC2E', '#28C840'];

export const frameTheme = (b: Pick<Background, 'windowFrame'>) => WINDOW_FRAME_COLORS[b.windowFrame === 'dark' ? 'dark' : 'light'];

export type WindowButton = { x: number; y: number; radius: number; color: string };

export function windowButtons(titleBarHeight: number, frameWidth: number): WindowButton[] {
  const radius = Math.min(titleBarHeight * 0.16, frameWidth / 18);
  return WINDOW_BUTTON_COLORS.map((color, i) => ({ x: radius * (2.5 + 3 * i), y: titleBarHeight / 2, radius, color }));
}

export type PresetId = 'original' | 'clean' | 'soft' | 'window';

export const BACKGROUND_PRESETS: readonly { id: PresetId; labelKey: `settings.background.preset.${PresetId}`; changes: Partial<Background> }[] = [
  { id: 'original', labelKey: 'settings.background.preset.original', changes: {} },
  { id: 'clean', labelKey: 'settings.background.preset.clean', changes: { kind: 'solid', color: '#F2F4F8FF', padding: 'medium', cornerRadius: 'medium', shadow: true } },
  {
    id: 'soft',
    labelKey: 'settings.background.preset.soft',
    changes: { kind: 'gradient', color: '#DCE6FFFF', secondaryColor: '#EEDFFAFF', angleDegrees: 135, padding: 'medium', cornerRadius: 'medium', shadow: true },
  },
  { id: 'window', labelKey: 'settings.background.preset.window', changes: { kind: 'solid', color: '#E7EEF2FF', padding: 'large', cornerRadius: 'small', shadow: true, windowFrame: 'light' } },
];

export const presetValue = (changes: Partial<Background>): Background => ({ ...DEFAULT_BACKGROUND, ...changes });

export function matchesPreset(value: Background, changes: Partial<Background>): boolean {
  const preset = presetValue(changes);
  if (value.kind === 'original' && preset.kind === 'original') return true;
  if ((value.windowFrame ?? 'none') !== (preset.windowFrame ?? 'none')) return false;
  return (Object.keys(preset) as (keyof Background)[]).every((key) => value[key] === preset[key]);
}

/** A new style kind, with the companions a person expects to come along. */
export function withKind(value: Background, kind: BackgroundKind): Background {
  if (kind === 'transparent') return { ...value, kind, cornerRadius: 'none', shadow: false };
  if (value.kind === 'original' && kind !== 'original') return { ...value, kind, padding: 'small', cornerRadius: 'medium', shadow: true };
  return { ...value, kind };
}

const EIGHT_DIGIT = /^#[0-9a-fA-F]{8}$/;
const SIX_DIGIT = /^#[0-9a-fA-F]{6}$/;

/** What a colour well shows for a stored value. */
export const wellColor = (value: string) => (EIGHT_DIGIT.test(value) ? value.slice(0, 7) : '#111827');

/** A picked colour stored opaque, or null when the picker handed back something else. */
export const pickedColor = (picked: string) => (SIX_DIGIT.test(picked) ? `${picked.toUpperCase()}FF` : null);

export function isBackground(value: unknown): value is Background {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const b = value as Record<string, unknown>;
  return (
    BACKGROUND_KINDS.includes(b.kind as BackgroundKind) &&
    typeof b.color === 'string' &&
    typeof b.secondaryColor === 'string' &&
    typeof b.angleDegrees === 'number' &&
    Number.isFinite(b.angleDegrees) &&
    BACKGROUND_SIZES.includes(b.padding as BackgroundSize) &&
    BACKGROUND_SIZES.includes(b.cornerRadius as BackgroundSize) &&
    (b.windowFrame === undefined || WINDOW_FRAMES.includes(b.windowFrame as WindowFrame)) &&
    typeof b.shadow === 'boolean'
  );
}
