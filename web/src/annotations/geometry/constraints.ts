import type { Point, Rect } from '../model/types';
import type { ImageSize } from './layout';

/** Largest factor q ≤ 1 keeping a + d × q inside 0..1 on both axes. */
function fitFactor(a: Point, d: Point): number {
  let q = 1;
  const axis = (from: number, delta: number) => {
    if (delta > 0 && from + delta > 1) q = Math.min(q, (1 - from) / delta);
    if (delta < 0 && from + delta < 0) q = Math.min(q, -from / delta);
  };
  axis(a.x, d.x);
  axis(a.y, d.y);
  return Math.max(0, q);
}

/** Direction rounded to a multiple of 45° in pixels; the length is the pointer's, cut at the image border. */
export function constrain45(a: Point, p: Point, image: ImageSize): Point {
  const dx = (p.x - a.x) * image.width;
  const dy = (p.y - a.y) * image.height;
  const length = Math.hypot(dx, dy);
  if (length === 0) return a;
  const angle = Math.round(Math.atan2(dy, dx) / (Math.PI / 4)) * (Math.PI / 4);
  const d = { x: (Math.cos(angle) * length) / image.width, y: (Math.sin(angle) * length) / image.height };
  const q = fitFactor(a, d);
  return { x: a.x + d.x * q, y: a.y + d.y * q };
}

export function axisLock(a: Point, p: Point, image: ImageSize): Point {
  return Math.abs(p.x - a.x) * image.width >= Math.abs(p.y - a.y) * image.height ? { x: p.x, y: a.y } : { x: a.x, y: p.y };
}

export function rectFromDrag(a: Point, p: Point, image: ImageSize, options: { square?: boolean; fromCenter?: boolean }): Rect {
  let d = { x: p.x - a.x, y: p.y - a.y };
  if (options.square) {
    const side = Math.max(Math.abs(d.x) * image.width, Math.abs(d.y) * image.height);
    d = { x: (Math.sign(d.x) || 1) * (side / image.width), y: (Math.sign(d.y) || 1) * (side / image.height) };
  }
  const q = options.fromCenter ? Math.min(fitFactor(a, d), fitFactor(a, { x: -d.x, y: -d.y })) : fitFactor(a, d);
  d = { x: d.x * q, y: d.y * q };
  if (options.fromCenter) {
    return { x: a.x - Math.abs(d.x), y: a.y - Math.abs(d.y), width: 2 * Math.abs(d.x), height: 2 * Math.abs(d.y) };
  }
  return { x: Math.min(a.x, a.x + d.x), y: Math.min(a.y, a.y + d.y), width: Math.abs(d.x), height: Math.abs(d.y) };
}

export function symmetricSegment(a: Point, p: Point): { start: Point; end: Point } {
  const d = { x: p.x - a.x, y: p.y - a.y };
  const q = Math.min(fitFactor(a, d), fitFactor(a, { x: -d.x, y: -d.y }));
  return { start: { x: a.x - d.x * q, y: a.y - d.y * q }, end: { x: a.x + d.x * q, y: a.y + d.y * q } };
}
