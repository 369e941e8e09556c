// The captured image as velmora hands it to a page: the capture command's
// answer, the history's prepared screenshot and the annotation editor's input.
import type { Rect } from './geometry';

export type ColorSpace = 'srgb' | 'display-p3';

/** A straight edge found in the image's content, which drawing snaps to. */
export type ContentEdge = {
  axis: 'horizontal' | 'vertical';
  position: number;
  start: number;
  end: number;
};

export type CaptureTargetKind = 'region' | 'window' | 'display';

export type CapturedImageResult = {
  sessionId: string;
  sourcePath: string;
  widthPixels: number;
  heightPixels: number;
  scaleFactor: number;
  colorSpace?: ColorSpace;
  contentEdges?: ContentEdge[];
  target: {
    kind: CaptureTargetKind;
    displayId: string;
    rectPoints: Rect;
    windowId?: number;
  };
};
