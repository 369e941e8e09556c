// Sizes of the recorded video and of the camera box in it, as the recorder
// computes them, so the selection preview shows what the file will hold.
import type { RecordingSettings } from '../../shared/defaults';

export type PixelSize = { width: number; height: number };
export type AreaRect = { x: number; y: number; width: number; height: number };
export type CameraPlacement = { x: number; y: number };

const TARGETS: Readonly<Record<string, PixelSize>> = {
  '1080p': { width: 1920, height: 1080 },
  '720p': { width: 1280, height: 720 },
};

const even = (value: number) => Math.ceil(value / 2) * 2;

export function recordingOutputSize(rect: AreaRect, scale: number, outputScale: string): PixelSize {
  const width = Math.ceil((rect.x + rect.width) * scale) - Math.floor(rect.x * scale);
  const height = Math.ceil((rect.y + rect.height) * scale) - Math.floor(rect.y * scale);
  const target = TARGETS[outputScale];
  if (!target) return { width: even(width), height: even(height) };
  const factor = Math.min(1, target.width / width, target.height / height);
  return {
    width: Math.max(2, Math.floor((width * factor) / 2) * 2),
    height: Math.max(2, Math.floor((height * factor) / 2) * 2),
  };
}

const PLACEMENT_MAX = 10_000;

function validPlacement(value: unknown): value is CameraPlacement {
  if (typeof value !== 'object' || value === null) return false;
  const { x, y } = value as Record<string, unknown>;
  const inRange = (n: unknown) => Number.isInteger(n) && (n as number) >= 0 && (n as number) <= PLACEMENT_MAX;
  return inRange(x) && inRange(y);
}

export function cameraRect(
  output: PixelSize,
  settings: Pick<RecordingSettings, 'cameraPosition' | 'presentation'>,
): AreaRect {
  const w = Math.max(2, Math.floor(Math.min(384, output.width * 0.2) / 2) * 2);
  const h = Math.max(2, Math.floor(Math.min(output.height, Math.floor(w * 0.75)) / 2) * 2);
  const m = Math.min(24, Math.max(0, Math.floor(Math.min((output.width - w) / 2, (output.height - h) / 2))));
  const placement: unknown = settings.presentation?.cameraPlacement;
  if (validPlacement(placement)) {
    return {
      x: ((output.width - w) * placement.x) / PLACEMENT_MAX,
      y: ((output.height - h) * placement.y) / PLACEMENT_MAX,
      width: w,
      height: h,
    };
  }
  const left = settings.cameraPosition === 'topLeft' || settings.cameraPosition === 'bottomLeft';
  const top = settings.cameraPosition === 'topLeft' || settings.cameraPosition === 'topRight';
  return { x: left ? m : output.width - m - w, y: top ? m : output.height - m - h, width: w, height: h };
}

/** The placement after dragging a box (all values fractions of the output). */
export function cameraPlacementFor(box: AreaRect, delta: { x: number; y: number }): CameraPlacement {
  const axis = (position: number, size: number, move: number) => {
    if (size >= 1) return 0;
    const fraction = Math.min(1, Math.max(0, (position + move) / (1 - size)));
    return Math.round(fraction * PLACEMENT_MAX);
  };
  return { x: axis(box.x, box.width, delta.x), y: axis(box.y, box.height, delta.y) };
}
