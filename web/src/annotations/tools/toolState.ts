import type { ColorValue } from '../color/color';
import { readRememberedColor } from '../color/rememberedColor';
import type { Annotation, AnnotationKind } from '../model/types';
import type { CurrentStyle, ToolOptions } from './types';

export const DEFAULT_STYLE: Readonly<CurrentStyle> = Object.freeze({ color: '#ff315f', colorSpace: 'srgb', opacity: 1, strokeWidth: 0.006 });

/** The style new annotations start with: a colour from the host wins over the remembered one. */
export function initialStyle(hostColor?: ColorValue | null, remembered: ColorValue | null = readRememberedColor()): CurrentStyle {
  const colour = hostColor ?? remembered;
  return colour ? { ...DEFAULT_STYLE, color: colour.hex.toLowerCase(), colorSpace: colour.colorSpace } : { ...DEFAULT_STYLE };
}

export const TEXT_FONT_SIZE_KEY = 'velmora.annotation.text-font-size.v1';
export const DEFAULT_TEXT_FONT_SIZE = 0.06;

const validFontSize = (n: number) => Number.isFinite(n) && n >= 0.01 && n <= 0.5;

type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem'>;
function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readTextFontSize(store: Storage | null = storage()): number {
  try {
    const text = store?.getItem(TEXT_FONT_SIZE_KEY);
    const n = text == null || text.trim() === '' ? NaN : Number(text);
    return validFontSize(n) ? n : DEFAULT_TEXT_FONT_SIZE;
  } catch {
    return DEFAULT_TEXT_FONT_SIZE;
  }
}

export function writeTextFontSize(size: number, store: Storage | null = storage()): void {
  if (!validFontSize(size)) return;
  try {
    store?.setItem(TEXT_FONT_SIZE_KEY, String(size));
  } catch {
    // Only the remembered size is lost.
  }
}

export function defaultToolOptions(textFontSize = readTextFontSize()): ToolOptions {
  return {
    mosaicMode: 'brush',
    brushDiameter: 0.04,
    mosaicStrength: 12,
    blurStrength: 16,
    tagDirection: 'right',
    numberStart: 1,
    textFontSize,
    hdr: { on: false, brightness: null },
  };
}

const HDR_KINDS: ReadonlySet<AnnotationKind> = new Set(['highlight', 'text', 'tag', 'arrow', 'line', 'rectangle', 'ellipse', 'pen', 'number', 'measurement']);

/** Gain for a new annotation: the chosen brightness (2 by default, at least 1.25) while HDR drawing is on. */
export function newAnnotationGain(kind: Annotation['kind'], options: ToolOptions): number | undefined {
  if (!HDR_KINDS.has(kind)) return undefined;
  if (!options.hdr.on) return 1;
  return Math.min(4, Math.max(1.25, options.hdr.brightness ?? 2));
}

/** The current style as fields of a new annotation; optional fields only when set. */
export function styleFields(style: CurrentStyle) {
  return {
    color: style.color,
    ...(style.colorSpace ? { colorSpace: style.colorSpace } : {}),
    opacity: style.opacity,
    strokeWidth: style.strokeWidth,
    ...(style.strokeStyle ? { strokeStyle: style.strokeStyle } : {}),
  };
}
