// Everything about the size of a selected region: snapping a drawn region to
// standard sizes and ratios, resolution guides a resize snaps to, the texts
// that describe a snap and the size presets of a display. Pure functions over
// points (global or display-relative, as the caller gives them); sizes named
// "pixels" are in device pixels.
import type { DimensionUnit } from '../../shared/types';
import { clipRect, containsRect, hasMinimumSize, rectFromPoints } from '../selection/geometry';
import type { PixelSize, Point, Rect } from '../types';

export type Handle = 'northWest' | 'north' | 'northEast' | 'east' | 'southEast' | 'south' | 'southWest' | 'west';
export type Edge = 'north' | 'east' | 'south' | 'west';

export const HANDLES: readonly Handle[] = [
  'northWest',
  'north',
  'northEast',
  'east',
  'southEast',
  'south',
  'southWest',
  'west',
];
export const EDGES: readonly Edge[] = ['north', 'east', 'south', 'west'];

export const STANDARD_REGION_SIZES: readonly PixelSize[] = [
  { width: 1280, height: 720 },
  { width: 1920, height: 1080 },
  { width: 960, height: 540 },
  { width: 640, height: 360 },
  { width: 1080, height: 1080 },
  { width: 720, height: 1280 },
  { width: 720, height: 720 },
  { width: 1080, height: 1920 },
];

export type AspectRatio = { width: number; height: number; value: number; label: string };

export const ASPECT_RATIOS: readonly AspectRatio[] = [
  { width: 16, height: 9, value: 16 / 9, label: '16:9' },
  { width: 4, height: 3, value: 4 / 3, label: '4:3' },
  { width: 1, height: 1, value: 1, label: '1:1' },
  { width: 4, height: 5, value: 4 / 5, label: '4:5' },
  { width: 9, height: 16, value: 9 / 16, label: '9:16' },
];

export const RESOLUTION_GUIDE_WIDTHS: readonly number[] = [640, 720, 960, 1080, 1280, 1440, 1920, 2560, 3840];
export const RESOLUTION_GUIDE_HEIGHTS: readonly number[] = [360, 480, 540, 720, 1080, 1280, 1440, 1920, 2160];

export const DISPLAY_SIZE_PRESETS: readonly PixelSize[] = [
  { width: 1280, height: 720 },
  { width: 1920, height: 1080 },
  { width: 960, height: 540 },
  { width: 640, height: 360 },
  { width: 720, height: 1280 },
  { width: 1080, height: 1920 },
  { width: 1080, height: 1080 },
  { width: 1024, height: 1024 },
  { width: 720, height: 720 },
  { width: 512, height: 512 },
];

export const SNAP_THRESHOLD = 10;
export const SCROLLING_MINIMUM_HEIGHT = 120;

export type SnapKind = 'size' | 'ratio' | 'resolution';
export type Snap = { kind: SnapKind; label: string };

export type ResolutionTarget = {
  kind: 'resolution';
  label: string;
  pixels: number;
  axis: 'x' | 'y';
  rect: Rect;
  point: Point;
};

export type SizePreset = { label: string; points: PixelSize; pixels: PixelSize };

// ---- numbers and units

export function formatDimension(n: number): string {
  if (Number.isInteger(n)) return String(n);
  return String(Math.round(n * 1000) / 1000);
}

export function unitLabel(unit: DimensionUnit): 'px' | 'pt' {
  return unit === 'pixels' ? 'px' : 'pt';
}

function positiveFinite(n: number): boolean {
  return Number.isFinite(n) && n > 0;
}

export function pointsToPixelRect(rect: Rect, scaleFactor: number): Rect {
  if (!positiveFinite(scaleFactor)) throw new Error('scaleFactor must be positive');
  const s = scaleFactor;
  const x = Math.floor(rect.x * s);
  const y = Math.floor(rect.y * s);
  return {
    x,
    y,
    width: Math.max(0, Math.ceil((rect.x + rect.width) * s) - x),
    height: Math.max(0, Math.ceil((rect.y + rect.height) * s) - y),
  };
}

export function sizeInUnit(rect: Rect, unit: DimensionUnit, scaleFactor: number): PixelSize {
  if (unit === 'points') return { width: rect.width, height: rect.height };
  const pixels = pointsToPixelRect(rect, scaleFactor);
  return { width: pixels.width, height: pixels.height };
}

export function sizeToPoints(size: PixelSize, unit: DimensionUnit, scaleFactor: number): PixelSize | null {
  if (!positiveFinite(scaleFactor)) return null;
  if (unit === 'points') return { width: size.width, height: size.height };
  return { width: size.width / scaleFactor, height: size.height / scaleFactor };
}

export function pixelsInUnit(value: number, unit: DimensionUnit, scaleFactor: number): number {
  return unit === 'pixels' ? value : value / scaleFactor;
}

export function relativeRect(rect: Rect, origin: Point): Rect {
  return { x: rect.x - origin.x, y: rect.y - origin.y, width: rect.width, height: rect.height };
}

export function isTallEnoughForScrolling(height: number): boolean {
  return height >= SCROLLING_MINIMUM_HEIGHT;
}

function clampPoint(point: Point, bounds: Rect): Point {
  return {
    x: Math.min(Math.max(point.x, bounds.x), bounds.x + bounds.width),
    y: Math.min(Math.max(point.y, bounds.y), bounds.y + bounds.height),
  };
}

// ---- region snapping

function sameRatio(a: number, b: number): boolean {
  return Math.abs(a - b) <= 0.001;
}

export function regionSnapLabel(rect: Rect): Snap | null {
  const size = STANDARD_REGION_SIZES.find(
    (s) => Math.abs(s.width - rect.width) <= 0.5 && Math.abs(s.height - rect.height) <= 0.5,
  );
  if (size) {
    const ratio = ASPECT_RATIOS.find((r) => sameRatio(r.value, size.width / size.height));
    return { kind: 'size', label: `${size.width}×${size.height}${ratio ? ` · ${ratio.label}` : ''}` };
  }
  if (!(rect.height > 0)) return null;
  const ratio = ASPECT_RATIOS.find((r) => sameRatio(r.value, rect.width / rect.height));
  return ratio ? { kind: 'ratio', label: ratio.label } : null;
}

/**
 * Snaps a region drawn from `anchor` to `point` to a standard size, else to an
 * aspect ratio, when either lies within `threshold` points of the drawn size
 * and fits between the anchor and the bounds. `force` takes the nearest ratio
 * whatever its distance (a standard size within the threshold still wins).
 */
export function snapRegion(
  anchor: Point,
  point: Point,
  bounds: Rect,
  threshold = SNAP_THRESHOLD,
  force = false,
): { rect: Rect; snap: Snap | null } {
  const clamped = clampPoint(point, bounds);
  const raw = rectFromPoints(anchor, clamped);
  const left = clamped.x < anchor.x;
  const up = clamped.y < anchor.y;
  const roomX = left ? anchor.x - bounds.x : bounds.x + bounds.width - anchor.x;
  const roomY = up ? anchor.y - bounds.y : bounds.y + bounds.height - anchor.y;
  const anchored = (width: number, height: number): Rect => ({
    x: left ? anchor.x - width : anchor.x,
    y: up ? anchor.y - height : anchor.y,
    width,
    height,
  });
  const distance = (width: number, height: number) => Math.hypot(width - raw.width, height - raw.height);
  const fits = (width: number, height: number) => width <= roomX && height <= roomY;
  const near = (width: number, height: number) =>
    Math.abs(width - raw.width) <= threshold && Math.abs(height - raw.height) <= threshold;

  let best: PixelSize | null = null;
  for (const size of STANDARD_REGION_SIZES) {
    if (!fits(size.width, size.height) || !near(size.width, size.height)) continue;
    if (best === null || distance(size.width, size.height) < distance(best.width, best.height)) best = size;
  }
  if (best) {
    const rect = anchored(best.width, best.height);
    return { rect, snap: regionSnapLabel(rect) };
  }

  let bestRatio: { width: number; height: number; ratio: AspectRatio } | null = null;
  for (const ratio of ASPECT_RATIOS) {
    const widthLed = Math.max(ratio.width, Math.round(raw.width / ratio.width) * ratio.width);
    const heightLed = Math.max(ratio.height, Math.round(raw.height / ratio.height) * ratio.height);
    const candidates = [
      { width: widthLed, height: widthLed / ratio.value },
      { width: heightLed * ratio.value, height: heightLed },
    ];
    for (const c of candidates) {
      if (!fits(c.width, c.height) || (!force && !near(c.width, c.height))) continue;
      if (bestRatio === null || distance(c.width, c.height) < distance(bestRatio.width, bestRatio.height)) {
        bestRatio = { ...c, ratio };
      }
    }
  }
  if (bestRatio) {
    return { rect: anchored(bestRatio.width, bestRatio.height), snap: { kind: 'ratio', label: bestRatio.ratio.label } };
  }
  return { rect: clipRect(raw, bounds), snap: null };
}

// ---- resizing

type MovingEdges = { top: boolean; bottom: boolean; left: boolean; right: boolean };

function movingEdges(handle: Handle): MovingEdges {
  return {
    top: handle.includes('north'),
    bottom: handle.includes('south'),
    left: handle.endsWith('West') || handle === 'west',
    right: handle.endsWith('East') || handle === 'east',
  };
}

/** Moves the edges the handle names to `point`; the rectangle is rebuilt from its new corners. */
export function resizeRect(initialRect: Rect, point: Point, handle: Handle): Rect {
  const edges = movingEdges(handle);
  let left = initialRect.x;
  let top = initialRect.y;
  let right = initialRect.x + initialRect.width;
  let bottom = initialRect.y + initialRect.height;
  if (edges.left) left = point.x;
  if (edges.right) right = point.x;
  if (edges.top) top = point.y;
  if (edges.bottom) bottom = point.y;
  return rectFromPoints({ x: left, y: top }, { x: right, y: bottom });
}

function handlePoint(rect: Rect, handle: Handle): Point {
  const edges = movingEdges(handle);
  const x = edges.left ? rect.x : edges.right ? rect.x + rect.width : rect.x + rect.width / 2;
  const y = edges.top ? rect.y : edges.bottom ? rect.y + rect.height : rect.y + rect.height / 2;
  return { x, y };
}

export function resolutionTargets(
  initialRect: Rect,
  handle: Handle,
  bounds: Rect,
  scaleFactor = 1,
): ResolutionTarget[] {
  if (!positiveFinite(scaleFactor)) return [];
  const s = scaleFactor;
  const edges = movingEdges(handle);
  const p = pointsToPixelRect(relativeRect(initialRect, bounds), s);
  const left = initialRect.x;
  const top = initialRect.y;
  const right = initialRect.x + initialRect.width;
  const bottom = initialRect.y + initialRect.height;
  const targets: ResolutionTarget[] = [];
  const keep = (axis: 'x' | 'y', pixels: number, rect: Rect) => {
    if (!hasMinimumSize(rect) || !containsRect(bounds, rect)) return;
    targets.push({ kind: 'resolution', label: `${pixels} px`, pixels, axis, rect, point: handlePoint(rect, handle) });
  };
  if (edges.left || edges.right) {
    for (const v of RESOLUTION_GUIDE_WIDTHS) {
      const rect = edges.right
        ? { x: left, y: top, width: bounds.x + (p.x + v) / s - left, height: initialRect.height }
        : (() => {
            const x = bounds.x + (p.x + p.width - v) / s;
            return { x, y: top, width: right - x, height: initialRect.height };
          })();
      keep('x', v, rect);
    }
  }
  if (edges.top || edges.bottom) {
    for (const v of RESOLUTION_GUIDE_HEIGHTS) {
      const rect = edges.bottom
        ? { x: left, y: top, width: initialRect.width, height: bounds.y + (p.y + v) / s - top }
        : (() => {
            const y = bounds.y + (p.y + p.height - v) / s;
            return { x: left, y, width: initialRect.width, height: bottom - y };
          })();
      keep('y', v, rect);
    }
  }
  return targets;
}

function resolutionSnap(x: ResolutionTarget | null, y: ResolutionTarget | null): Snap | null {
  if (x && y) return { kind: 'resolution', label: `${x.pixels}×${y.pixels} px` };
  const one = x ?? y;
  return one ? { kind: 'resolution', label: one.label } : null;
}

function nearestOnAxis(targets: readonly ResolutionTarget[], axis: 'x' | 'y', point: Point): ResolutionTarget | null {
  let best: ResolutionTarget | null = null;
  let bestDistance = Infinity;
  for (const target of targets) {
    if (target.axis !== axis) continue;
    const d = Math.abs(point[axis] - target.point[axis]);
    if (d < bestDistance) {
      best = target;
      bestDistance = d;
    }
  }
  return best ? { ...best, point: best.point } : null;
}

export function resizeWithSnapping(
  initialRect: Rect,
  point: Point,
  handle: Handle,
  bounds: Rect,
  scaleFactor: number,
  force: boolean,
  threshold = SNAP_THRESHOLD,
): { rect: Rect; snap: Snap | null } {
  const clamped = clampPoint(point, bounds);
  const plain = clipRect(resizeRect(initialRect, clamped, handle), bounds);
  const targets = resolutionTargets(initialRect, handle, bounds, scaleFactor);
  const pick = (axis: 'x' | 'y') => {
    const target = nearestOnAxis(targets, axis, clamped);
    return target && (force || Math.abs(clamped[axis] - target.point[axis]) <= threshold) ? target : null;
  };
  const x = pick('x');
  const y = pick('y');
  const rect = {
    x: x ? x.rect.x : plain.x,
    width: x ? x.rect.width : plain.width,
    y: y ? y.rect.y : plain.y,
    height: y ? y.rect.height : plain.height,
  };
  return { rect: { x: rect.x, y: rect.y, width: rect.width, height: rect.height }, snap: resolutionSnap(x, y) };
}

function matchingTarget(rect: Rect, targets: readonly ResolutionTarget[], axis: 'x' | 'y'): ResolutionTarget | null {
  const [origin, size] = axis === 'x' ? (['x', 'width'] as const) : (['y', 'height'] as const);
  return (
    targets.find(
      (t) =>
        t.axis === axis && Math.abs(t.rect[origin] - rect[origin]) <= 0.5 && Math.abs(t.rect[size] - rect[size]) <= 0.5,
    ) ?? null
  );
}

export function snapAgainstTargets(rect: Rect, targets: readonly ResolutionTarget[]): Snap | null {
  return resolutionSnap(matchingTarget(rect, targets, 'x'), matchingTarget(rect, targets, 'y'));
}

export function snapText(
  snap: Snap,
  rect: Rect,
  targets: readonly ResolutionTarget[],
  unit: DimensionUnit,
  scaleFactor: number,
): string {
  const label = unitLabel(unit);
  const value = (pixels: number) => formatDimension(pixelsInUnit(pixels, unit, scaleFactor));
  if (snap.kind === 'resolution') {
    const x = matchingTarget(rect, targets, 'x');
    const y = matchingTarget(rect, targets, 'y');
    if (x && y) return `${value(x.pixels)} × ${value(y.pixels)} ${label}`;
    const one = x ?? y ?? targets.find((t) => t.label === snap.label);
    return one ? `${value(one.pixels)} ${label}` : snap.label;
  }
  if (snap.kind === 'size') {
    const factor = unit === 'pixels' ? scaleFactor : 1;
    const separator = snap.label.indexOf(' · ');
    const suffix = separator >= 0 ? ` · ${snap.label.slice(separator + 3)}` : '';
    return `${formatDimension(rect.width * factor)}×${formatDimension(rect.height * factor)} ${label}${suffix}`;
  }
  return snap.label;
}

// ---- sizes

export function displaySizePresets(pixelSize: PixelSize, scaleFactor: number): SizePreset[] {
  if (!positiveFinite(pixelSize.width) || !positiveFinite(pixelSize.height) || !positiveFinite(scaleFactor)) return [];
  return DISPLAY_SIZE_PRESETS.filter((p) => p.width <= pixelSize.width && p.height <= pixelSize.height).map((p) => ({
    label: `${p.width} × ${p.height}`,
    pixels: { width: p.width, height: p.height },
    points: { width: p.width / scaleFactor, height: p.height / scaleFactor },
  }));
}

/** `rect` resized to `size` (points) on the pixel grid and kept inside `bounds`, or null when it cannot be. */
export function resizeToSize(rect: Rect, size: PixelSize, bounds: Rect, scaleFactor: number): Rect | null {
  const s = scaleFactor;
  if (!positiveFinite(s) || !positiveFinite(size.width) || !positiveFinite(size.height)) return null;
  if (!Number.isFinite(rect.x) || !Number.isFinite(rect.y)) return null;
  if (!Number.isFinite(bounds.x) || !Number.isFinite(bounds.y)) return null;
  if (!positiveFinite(bounds.width) || !positiveFinite(bounds.height)) return null;
  if (size.width * s < 1 || size.height * s < 1) return null;
  if (size.width > bounds.width || size.height > bounds.height) return null;
  const width = Math.round(size.width * s) / s;
  const height = Math.round(size.height * s) / s;
  if (width * s < 1 || height * s < 1 || width > bounds.width || height > bounds.height) return null;
  const x = bounds.x + Math.floor((rect.x - bounds.x) * s) / s;
  const y = bounds.y + Math.floor((rect.y - bounds.y) * s) / s;
  return {
    x: Math.max(bounds.x, Math.min(x, bounds.x + bounds.width - width)),
    y: Math.max(bounds.y, Math.min(y, bounds.y + bounds.height - height)),
    width,
    height,
  };
}

/** Centred on the anchor, above it when that stays inside the bounds' top, else below. */
export function placeAboveOrBelow(
  anchorRect: Rect,
  size: PixelSize,
  bounds: Rect,
  gap = 8,
): { point: Point; placement: 'above' | 'below' } {
  const clampX = (x: number) => Math.max(bounds.x, Math.min(x, bounds.x + bounds.width - size.width));
  const clampY = (y: number) => Math.max(bounds.y, Math.min(y, bounds.y + bounds.height - size.height));
  const x = clampX(anchorRect.x + anchorRect.width / 2 - size.width / 2);
  const above = anchorRect.y - gap - size.height;
  if (above >= bounds.y) return { point: { x, y: clampY(above) }, placement: 'above' };
  return { point: { x, y: clampY(anchorRect.y + anchorRect.height + gap) }, placement: 'below' };
}

function gcd(a: number, b: number): number {
  let x = Math.abs(Math.round(a));
  let y = Math.abs(Math.round(b));
  while (y !== 0) [x, y] = [y, x % y];
  return x;
}

/** "16:9" for 1920 and 1080 pixels. */
export function ratioBadge(widthPixels: number, heightPixels: number): string {
  const d = gcd(widthPixels, heightPixels) || 1;
  return `${Math.round(widthPixels) / d}:${Math.round(heightPixels) / d}`;
}
