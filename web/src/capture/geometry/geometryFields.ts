// Typing a region's position and size: the field texts shown for a region and
// the region that committed texts describe, on the display's pixel grid.
import type { DimensionUnit } from '../../shared/types';
import { formatDimension, pointsToPixelRect, relativeRect } from '../sizes/SelectionResizeTargets';
import type { DisplayInfo, Rect } from '../types';

export type GeometryField = 'x' | 'y' | 'width' | 'height';
export type GeometryTexts = Record<GeometryField, string>;

const TOLERANCE = 0.000001;

export function geometryTexts(rect: Rect, display: DisplayInfo, unit: DimensionUnit): GeometryTexts {
  const relative = relativeRect(rect, display.framePoints);
  const shown = unit === 'pixels' ? pointsToPixelRect(relative, display.scaleFactor) : relative;
  return {
    x: formatDimension(shown.x),
    y: formatDimension(shown.y),
    width: formatDimension(shown.width),
    height: formatDimension(shown.height),
  };
}

function read(text: string): number {
  return text.trim() === '' ? 0 : Number(text);
}

/**
 * The global region for the committed texts, or null when they do not describe
 * a region inside the display. With the lock on, the committed side sets the
 * other one through `lockedRatio` (width ÷ height).
 */
export function commitGeometry(
  texts: GeometryTexts,
  committed: GeometryField,
  display: DisplayInfo,
  unit: DimensionUnit,
  lock: { on: boolean; ratio: number },
): Rect | null {
  let { x, y, width, height } = { x: read(texts.x), y: read(texts.y), width: read(texts.width), height: read(texts.height) };
  if (![x, y, width, height].every(Number.isFinite)) return null;
  if (lock.on && Number.isFinite(lock.ratio) && lock.ratio > 0) {
    if (committed === 'width') height = width / lock.ratio;
    else if (committed === 'height') width = height * lock.ratio;
  }
  const scale = display.scaleFactor;
  const toPoints = (v: number) => (unit === 'pixels' ? v / scale : v);
  const grid = (v: number) => Math.round(v * scale) / scale;
  [x, y, width, height] = [x, y, width, height].map((v) => grid(toPoints(v))) as [number, number, number, number];
  const frame = display.framePoints;
  if (!(x >= 0 && y >= 0 && width > 0 && height > 0)) return null;
  if (x + width > frame.width + TOLERANCE || y + height > frame.height + TOLERANCE) return null;
  return { x: frame.x + x, y: frame.y + y, width, height };
}
