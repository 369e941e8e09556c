// The pixel loupe's arithmetic: where it sits, how it zooms and cycles formats,
// and how it reads the pixel under the pointer.
import type { ColorFormat } from '../../annotations/color';
import { COLOR_FORMATS } from '../../annotations/color';
import type { PixelSize, Point, Rect } from '../types';

export const LOUPE_WIDTH = 240;
export const LOUPE_ASSUMED_HEIGHT = 304;
export const LOUPE_CANVAS = { width: 238, height: 144 } as const;
export const LOUPE_OFFSET = 22;
export const LOUPE_MARGIN = 12;
export const ZOOM_LEVELS = [4, 6, 8, 10, 12, 16] as const;
export const INITIAL_ZOOM = 8;
export const EMPTY_PIXEL_FILL = '#111722';
export const COPIED_FEEDBACK_MS = 1_200;
export const COPY_FAILED_FEEDBACK_MS = 1_600;
export const LIVE_PREVIEW_ATTEMPTS = 6;

export const FORMAT_NAMES: Readonly<Record<ColorFormat, string>> = {
  hex: 'HEX',
  rgb: 'RGB',
  hsl: 'HSL',
  css: 'CSS',
  swiftui: 'SwiftUI',
  nscolor: 'NSColor',
};

/** Beside the pointer, on the side where it fits, and never closer than 12 points to the display edge. */
export function loupePosition(pointer: Point, frame: Pick<Rect, 'width' | 'height'>, size: PixelSize): Point {
  const place = (p: number, extent: number, limit: number) =>
    p + LOUPE_OFFSET + extent <= limit - LOUPE_MARGIN ? p + LOUPE_OFFSET : p - LOUPE_OFFSET - extent;
  const clamp = (v: number, extent: number, limit: number) =>
    Math.min(Math.max(v, LOUPE_MARGIN), Math.max(LOUPE_MARGIN, limit - extent - LOUPE_MARGIN));
  return {
    x: clamp(place(pointer.x, size.width, frame.width), size.width, frame.width),
    y: clamp(place(pointer.y, size.height, frame.height), size.height, frame.height),
  };
}

/** One wheel step: up for a negative delta, down for a positive one, from the nearest level. */
export function nextZoom(zoom: number, deltaY: number): number {
  let index = 0;
  ZOOM_LEVELS.forEach((level, i) => {
    if (Math.abs(level - zoom) < Math.abs((ZOOM_LEVELS[index] ?? level) - zoom)) index = i;
  });
  if (deltaY < 0) index = Math.min(index + 1, ZOOM_LEVELS.length - 1);
  else if (deltaY > 0) index = Math.max(index - 1, 0);
  return ZOOM_LEVELS[index] ?? INITIAL_ZOOM;
}

export function nextColorFormat(format: ColorFormat): ColorFormat {
  const index = COLOR_FORMATS.indexOf(format);
  return COLOR_FORMATS[(index + 1) % COLOR_FORMATS.length] ?? 'hex';
}

/** The copy shortcut as the loupe names it; copying takes Control-C on this desktop. */
export const COPY_SHORTCUT_LABEL = 'Ctrl + C';

export type LoupeSample = { color: string; coordinate: Point };

type DrawableImage = CanvasImageSource & { naturalWidth: number; naturalHeight: number };

const byte = (v: number) =>
  Math.min(255, Math.max(0, Math.round(v)))
    .toString(16)
    .toUpperCase()
    .padStart(2, '0');

/**
 * Draws the magnified pixels around the pointer and reads the centre one.
 * Null when there is nothing to read, or when the image may not be read (a
 * tainted canvas throws on getImageData).
 */
export function sampleLoupe(
  canvas: HTMLCanvasElement,
  image: DrawableImage,
  pointer: Point,
  frame: Pick<Rect, 'width' | 'height'>,
  zoom: number,
  colorSpace: PredefinedColorSpace = 'srgb',
): LoupeSample | null {
  const context = canvas.getContext('2d', { colorSpace, willReadFrequently: true });
  const width = image.naturalWidth;
  const height = image.naturalHeight;
  if (!context || !(width > 0) || !(height > 0) || !(frame.width > 0) || !(frame.height > 0)) return null;
  const ix = Math.min(Math.max(Math.floor((pointer.x / frame.width) * width), 0), width - 1);
  const iy = Math.min(Math.max(Math.floor((pointer.y / frame.height) * height), 0), height - 1);
  const centreX = Math.floor(canvas.width / 2);
  const centreY = Math.floor(canvas.height / 2);
  // The pixel under the pointer is drawn as the block around the canvas centre.
  const originX = centreX - Math.floor(zoom / 2);
  const originY = centreY - Math.floor(zoom / 2);
  const sx = Math.max(0, ix - Math.ceil(originX / zoom));
  const sy = Math.max(0, iy - Math.ceil(originY / zoom));
  const ex = Math.min(width, ix + Math.ceil((canvas.width - originX) / zoom));
  const ey = Math.min(height, iy + Math.ceil((canvas.height - originY) / zoom));
  context.imageSmoothingEnabled = false;
  context.fillStyle = EMPTY_PIXEL_FILL;
  context.fillRect(0, 0, canvas.width, canvas.height);
  if (ex > sx && ey > sy) {
    context.drawImage(
      image,
      sx,
      sy,
      ex - sx,
      ey - sy,
      originX - (ix - sx) * zoom,
      originY - (iy - sy) * zoom,
      (ex - sx) * zoom,
      (ey - sy) * zoom,
    );
  }
  try {
    const [r = 0, g = 0, b = 0] = context.getImageData(centreX, centreY, 1, 1, { colorSpace }).data;
    return { color: `#${byte(r)}${byte(g)}${byte(b)}`, coordinate: { x: ix, y: iy } };
  } catch {
    return null;
  }
}
