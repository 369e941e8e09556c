// The capture context records the overlay reads, in points of the global desktop
// space (origin at the primary display's top left, y downwards).
import type { Point, Rect } from '../shared/geometry';
import type { CaptureRequest } from '../shared/types';

export type { Point, Rect } from '../shared/geometry';
export type PixelSize = { width: number; height: number };

export type DisplayInfo = {
  id: string;
  framePoints: Rect;
  /** Pixels per point. */
  scaleFactor: number;
  pixelSize: PixelSize;
  isPrimary?: boolean;
};

export type WindowInfo = {
  id: string;
  displayId: string;
  ownerPid?: number;
  ownerName: string;
  title: string;
  framePoints: Rect;
  layer: number;
  /** Front-to-back order: lower values are nearer the front. */
  zIndex: number;
  isOnScreen: boolean;
};

export type UiElementInfo = {
  id: string;
  displayId: string;
  label?: string;
  kind: string;
  framePoints: Rect;
  zIndex: number;
};

export type CaptureContextPayload = {
  permission?: string;
  displays: DisplayInfo[];
  windows: WindowInfo[];
  uiElements: UiElementInfo[];
};

export type SelectionKind = 'region' | 'window' | 'display';

/** The selection of a page, sent unchanged as the request of the capture commands. */
export type Selection = CaptureRequest & { kind: SelectionKind; rectPoints: Rect };
