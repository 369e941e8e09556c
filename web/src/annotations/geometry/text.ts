import { MAX_TEXT_UNITS } from '../model/validate';

/** The family of annotation text, written exactly as the font shorthand expects it. */
export const ANNOTATION_FONT_FAMILY = '-apple-system, BlinkMacSystemFont, "Segoe UI", "PingFang SC", "Hiragino Sans", sans-serif';
/** Labels of numbers, measurements and legacy texts. */
export const LABEL_FONT_FAMILY = 'Inter, -apple-system, sans-serif';
export const LINE_HEIGHT = 1.25;

export const annotationFont = (sizePx: number) => `600 ${sizePx}px ${ANNOTATION_FONT_FAMILY}`;

export type TextMetricsLike = { width: number; ascent: number; descent: number };

/** Measures one line of annotation text at a size in pixels. */
export type TextMeasurer = (text: string, sizePx: number) => TextMetricsLike;

/** Width estimate for engines without text measurement: wide glyphs above U+00FF. */
export const estimateText: TextMeasurer = (text, sizePx) => {
  let width = 0;
  for (const ch of text) width += (ch.codePointAt(0) ?? 0) > 255 ? sizePx : 0.6 * sizePx;
  return { width, ascent: 0.8 * sizePx, descent: 0.2 * sizePx };
};

type MeasuringContext = Pick<CanvasRenderingContext2D, 'font' | 'measureText'> & { lang?: string };

/** A measurer over a 2D context; bounding ascent and descent fall back to 0.8 and 0.2 of the size. */
export function canvasMeasurer(context: MeasuringContext): TextMeasurer {
  if ('lang' in context) context.lang = 'und';
  return (text, sizePx) => {
    context.font = annotationFont(sizePx);
    const m = context.measureText(text);
    const ascent = Number.isFinite(m.actualBoundingBoxAscent) ? m.actualBoundingBoxAscent : 0.8 * sizePx;
    const descent = Number.isFinite(m.actualBoundingBoxDescent) ? m.actualBoundingBoxDescent : 0.2 * sizePx;
    return { width: m.width, ascent, descent };
  };
}

let shared: TextMeasurer | null = null;

/** The page's measurer: a canvas where there is one, else the estimate. */
export function defaultMeasurer(): TextMeasurer {
  if (shared) return shared;
  try {
    const context = typeof document !== 'undefined' ? document.createElement('canvas').getContext('2d') : null;
    shared = context ? canvasMeasurer(context) : estimateText;
  } catch {
    shared = estimateText;
  }
  return shared;
}

/** Typed text as it is stored: "\n" line ends, tabs as four spaces, at most 500 UTF-16 units. */
export function normalizeText(text: string): string {
  let t = text.replace(/\r\n?/g, '\n').replace(/\t/g, '    ').slice(0, MAX_TEXT_UNITS);
  const last = t.charCodeAt(t.length - 1);
  if (last >= 0xd800 && last <= 0xdbff) t = t.slice(0, -1);
  return t;
}

export type TextBlock = { lines: string[]; width: number; height: number; lineHeight: number; baseline: number };

export function layoutTextBlock(text: string, sizePx: number, measure: TextMeasurer): TextBlock {
  const lines = text.split('\n');
  const lineHeight = LINE_HEIGHT * sizePx;
  const widest = Math.max(0, ...lines.map((line) => measure(line, sizePx).width));
  const mg = measure('Mg', sizePx);
  return {
    lines,
    width: Math.max(0.5 * sizePx, widest),
    height: lineHeight * lines.length,
    lineHeight,
    baseline: (lineHeight - mg.ascent - mg.descent) / 2 + mg.ascent,
  };
}
