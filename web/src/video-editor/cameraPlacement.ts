// Where the camera shows at a source time, and how a drag or a resize from its
// lower-right corner moves it, in fractions of the layer it sits on.
import type { NormalizedRect, VideoCameraLayer } from './types';

/** The layer's rectangle, or the last recorded position at or before the source time. */
export function cameraRectAt(layer: VideoCameraLayer, sourceMs: number): NormalizedRect {
  const positions = layer.recordedPositions ?? [];
  let rect = layer.rect;
  for (const position of positions) {
    if (position.sourceTimeMs > sourceMs) break;
    rect = position.rect;
  }
  return rect;
}

/** Corner rounding as a CSS radius: none, round, or a tenth of the smaller side. */
export function cameraCornerRadius(shape: string): string {
  if (shape === 'circle') return '50%';
  if (shape === 'rounded') return '10cqmin';
  return '0';
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export const MIN_CAMERA_SIDE = 0.08;

/** The rectangle moved by (dx, dy), kept on the layer. */
export function dragCamera(rect: NormalizedRect, dx: number, dy: number): NormalizedRect {
  return { ...rect, x: clamp(rect.x + dx, 0, 1 - rect.width), y: clamp(rect.y + dy, 0, 1 - rect.height) };
}

/** The rectangle resized from its lower-right corner, at least 8 % on each side and never past the edge. */
export function resizeCamera(rect: NormalizedRect, dx: number, dy: number): NormalizedRect {
  return {
    ...rect,
    width: clamp(rect.width + dx, MIN_CAMERA_SIDE, 1 - rect.x),
    height: clamp(rect.height + dy, MIN_CAMERA_SIDE, 1 - rect.y),
  };
}

/** The layer after a drag: placed by hand, so the recorded moves no longer apply. */
export function placedLayer(layer: VideoCameraLayer, rect: NormalizedRect): VideoCameraLayer {
  const next: VideoCameraLayer = { ...layer, rect };
  delete next.recordedPositions;
  return next;
}
