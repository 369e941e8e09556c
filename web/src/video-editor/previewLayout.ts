// Where the preview draws the picture on the active version's canvas, in
// canvas pixels: the same arithmetic the export composes with, so what the
// preview frames is what the file shows.
import { croppedSize } from './croppedSize';
import { activeVersion, type OutputCanvas, type SafeArea } from './outputVersions';
import type { NormalizedRect, VideoEditProject } from './types';

export type PixelRect = { x: number; y: number; width: number; height: number };

export type PreviewBackground = OutputCanvas['background'];

export type PreviewLayout = {
  canvasWidth: number;
  canvasHeight: number;
  content: PixelRect;
  background: PreviewBackground;
  cornerRadius: number;
  shadow: boolean;
  safeArea: SafeArea;
  /** For a blurred background: the cropped picture covering the canvas, centred, in canvas fractions. */
  backdrop: NormalizedRect | null;
};

/** Drawn around a canvas that has no output version yet. */
export const PLAIN_BACKGROUND: PreviewBackground = { kind: 'solid', color: '#050608', secondaryColor: '#050608', angleDegrees: 0 };

export function previewLayout(project: VideoEditProject): PreviewLayout {
  const cropped = croppedSize(project);
  const version = activeVersion(project);
  if (!version) {
    return {
      canvasWidth: cropped.width,
      canvasHeight: cropped.height,
      content: { x: 0, y: 0, width: cropped.width, height: cropped.height },
      background: PLAIN_BACKGROUND,
      cornerRadius: 0,
      shadow: false,
      safeArea: 'none',
      backdrop: null,
    };
  }
  const canvas = version.canvas;
  const cw = canvas.widthPixels;
  const ch = canvas.heightPixels;
  const padding = canvas.padding * Math.min(cw, ch);
  const frame = canvas.contentFrame ?? { x: 0, y: 0, width: 1, height: 1 };
  const availableWidth = Math.max(2, frame.width * cw - 2 * padding);
  const availableHeight = Math.max(2, frame.height * ch - 2 * padding);
  const fit = Math.min(availableWidth / cropped.width, availableHeight / cropped.height);
  const fill = Math.max(availableWidth / cropped.width, availableHeight / cropped.height);
  const scale = canvas.contentMode === 'fill' ? fill : canvas.contentMode === 'manual' ? fit * canvas.manualScale : fit;
  const width = cropped.width * scale;
  const height = cropped.height * scale;
  return {
    canvasWidth: cw,
    canvasHeight: ch,
    content: {
      x: frame.x * cw + (frame.width * cw - width) / 2 + canvas.offsetX * cw,
      y: frame.y * ch + (frame.height * ch - height) / 2 + canvas.offsetY * ch,
      width,
      height,
    },
    background: canvas.background,
    cornerRadius: canvas.cornerRadius,
    shadow: canvas.shadow,
    safeArea: canvas.safeArea,
    backdrop: canvas.background.kind === 'blur' ? coverBox(cropped, cw, ch) : null,
  };
}

function coverBox(cropped: { width: number; height: number }, cw: number, ch: number): NormalizedRect {
  const scale = Math.max(cw / cropped.width, ch / cropped.height);
  const width = (cropped.width * scale) / cw;
  const height = (cropped.height * scale) / ch;
  return { x: (1 - width) / 2, y: (1 - height) / 2, width, height };
}

/** The source video inside the content box: scaled up by 1/crop and shifted so only the crop shows, in content fractions. */
export function cropPlacement(crop: NormalizedRect): NormalizedRect {
  const width = 1 / crop.width;
  const height = 1 / crop.height;
  return { x: -crop.x * width, y: -crop.y * height, width, height };
}

export type Insets = { top: number; right: number; bottom: number; left: number };

/** The caption guide as canvas fractions, or null without one. */
export function safeAreaInsets(safeArea: SafeArea): Insets | null {
  if (safeArea === 'verticalVideo') return { top: 0.08, right: 0.07, bottom: 0.16, left: 0.07 };
  if (safeArea === 'squareSocial') return { top: 0.06, right: 0.06, bottom: 0.06, left: 0.06 };
  return null;
}
