import type { Annotation, ContentEdge, Point, Rect } from '../model/types';
import { annotationBounds } from './bounds';
import type { ImageSize } from './layout';
import type { TextMeasurer } from './text';
import { defaultMeasurer } from './text';

export const SNAP_PIXELS = 6;

export type SnapGuide = { axis: 'vertical' | 'horizontal'; position: number };
export type SnapTargets = { x: number[]; y: number[] };

/**
 * Positions to snap to: the image's edges and middle, the bounds of `others`,
 * and the content edges near the range being snapped (`range` in fractions).
 */
export function snapTargets(
  others: readonly Annotation[],
  edges: readonly ContentEdge[],
  range: { x: [number, number]; y: [number, number] },
  image: ImageSize,
  measure: TextMeasurer = defaultMeasurer(),
): SnapTargets {
  const x = [0, 0.5, 1];
  const y = [0, 0.5, 1];
  for (const a of others) {
    const b = annotationBounds(a, image, measure);
    x.push(b.x, b.x + b.width);
    y.push(b.y, b.y + b.height);
  }
  const tx = SNAP_PIXELS / image.width;
  const ty = SNAP_PIXELS / image.height;
  for (const e of edges) {
    if (e.axis === 'vertical' && e.start - ty <= range.y[1] && e.end + ty >= range.y[0]) x.push(e.position);
    if (e.axis === 'horizontal' && e.start - tx <= range.x[1] && e.end + tx >= range.x[0]) y.push(e.position);
  }
  return { x, y };
}

function nearest(value: number, candidates: readonly number[], tolerance: number): number | null {
  let best: number | null = null;
  let distance = Infinity;
  for (const c of candidates) {
    const d = Math.abs(c - value);
    if (d <= tolerance && d < distance) {
      best = c;
      distance = d;
    }
  }
  return best;
}

export function snapPoint(p: Point, targets: SnapTargets, image: ImageSize): { point: Point; guides: SnapGuide[] } {
  const guides: SnapGuide[] = [];
  const sx = nearest(p.x, targets.x, SNAP_PIXELS / image.width);
  const sy = nearest(p.y, targets.y, SNAP_PIXELS / image.height);
  if (sx !== null) guides.push({ axis: 'vertical', position: sx });
  if (sy !== null) guides.push({ axis: 'horizontal', position: sy });
  return { point: { x: sx ?? p.x, y: sy ?? p.y }, guides };
}

/** Smallest correction of the rect's start, middle or end onto a candidate, first of those on ties. */
function snapSpan(start: number, length: number, candidates: readonly number[], tolerance: number) {
  let correction: number | null = null;
  let target = 0;
  for (const probe of [start, start + length / 2, start + length]) {
    const c = nearest(probe, candidates, tolerance);
    if (c !== null && (correction === null || Math.abs(c - probe) < Math.abs(correction))) {
      correction = c - probe;
      target = c;
    }
  }
  return correction === null ? null : { start: Math.min(1 - length, Math.max(0, start + correction)), target };
}

export function snapRect(r: Rect, targets: SnapTargets, image: ImageSize): { rect: Rect; guides: SnapGuide[] } {
  const guides: SnapGuide[] = [];
  const sx = snapSpan(r.x, r.width, targets.x, SNAP_PIXELS / image.width);
  const sy = snapSpan(r.y, r.height, targets.y, SNAP_PIXELS / image.height);
  if (sx) guides.push({ axis: 'vertical', position: sx.target });
  if (sy) guides.push({ axis: 'horizontal', position: sy.target });
  return { rect: { ...r, x: sx?.start ?? r.x, y: sy?.start ?? r.y }, guides };
}
