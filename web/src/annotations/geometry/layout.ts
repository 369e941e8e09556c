import type { Rect, TagAnnotation, TextAnnotation } from '../model/types';
import type { TextBlock, TextMeasurer } from './text';
import { layoutTextBlock } from './text';

export type ImageSize = { width: number; height: number };

/** Pixel layout of an inline text: the block's rect starts at the origin. */
export function inlineTextLayout(a: TextAnnotation, size: ImageSize, measure: TextMeasurer) {
  const r = a.fontSize * size.height;
  const block = layoutTextBlock(a.text, r, measure);
  const rect: Rect = { x: a.origin.x * size.width, y: a.origin.y * size.height, width: block.width, height: block.height };
  return { fontPx: r, block, textRect: rect, bounds: rect };
}

export type TagLayout = {
  fontPx: number;
  block: TextBlock;
  dotRadius: number;
  anchor: { x: number; y: number };
  bubble: Rect;
  textRect: Rect;
  bounds: Rect;
};

export function inlineTagLayout(a: TagAnnotation, size: ImageSize, measure: TextMeasurer): TagLayout {
  return tagLayoutPixels({ x: a.anchor.x * size.width, y: a.anchor.y * size.height }, a.direction, a.fontSize * size.height, a.text, measure);
}

/** Tag layout in pixels around an anchor, at the tag's font size r in pixels. */
export function tagLayoutPixels(anchor: { x: number; y: number }, direction: TagAnnotation['direction'], r: number, text: string, measure: TextMeasurer): TagLayout {
  const fontPx = 0.88 * r;
  const block = layoutTextBlock(text, fontPx, measure);
  const dotRadius = 0.27 * r;
  const padX = 0.45 * r;
  const padY = 0.2 * r;
  const width = block.width + 2 * padX;
  const height = block.height + 2 * padY;
  const x = direction === 'right' ? anchor.x + 2 * dotRadius : anchor.x - 2 * dotRadius - width;
  const bubble = { x, y: anchor.y - height / 2, width, height };
  const left = Math.min(bubble.x, anchor.x - dotRadius);
  const right = Math.max(bubble.x + width, anchor.x + dotRadius);
  return {
    fontPx,
    block,
    dotRadius,
    anchor,
    bubble,
    textRect: { x: bubble.x + padX, y: bubble.y + padY, width: block.width, height: block.height },
    bounds: { x: left, y: bubble.y, width: right - left, height },
  };
}

export function legacyTagLayout(a: TagAnnotation, size: ImageSize) {
  return legacyTagLayoutPixels({ x: a.anchor.x * size.width, y: a.anchor.y * size.height }, a.direction, a.fontSize * size.height, a.text);
}

export function legacyTagLayoutPixels(anchor: { x: number; y: number }, direction: TagAnnotation['direction'], f: number, text: string) {
  const k = Math.max(1, 0.58 * text.length);
  const height = 1.5 * f;
  const width = f * (k + 0.9);
  const dotRadius = 0.18 * height;
  const gap = dotRadius;
  const x = direction === 'right' ? anchor.x + dotRadius + gap : anchor.x - dotRadius - gap - width;
  const bubble = { x, y: anchor.y - height / 2, width, height };
  const left = Math.min(anchor.x - dotRadius, x);
  const right = Math.max(anchor.x + dotRadius, x + width);
  return { fontPx: f, dotRadius, anchor, bubble, bounds: { x: left, y: bubble.y, width: right - left, height } };
}

export function legacyTextBounds(a: TextAnnotation): Rect {
  return {
    x: a.origin.x,
    y: a.origin.y,
    width: Math.min(1 - a.origin.x, a.fontSize * Math.max(1, 0.6 * a.text.length)),
    height: Math.min(1 - a.origin.y, a.fontSize),
  };
}

/** The QR square in pixels, cut down so it stays inside the image. */
export function qrSidePixels(origin: { x: number; y: number }, sizeFraction: number, size: ImageSize): number {
  return Math.min(sizeFraction * Math.min(size.width, size.height), (1 - origin.x) * size.width, (1 - origin.y) * size.height);
}

export const toFractions = (r: Rect, size: ImageSize): Rect => ({
  x: r.x / size.width,
  y: r.y / size.height,
  width: r.width / size.width,
  height: r.height / size.height,
});
