/**
 * The annotation document. Every position and size is a fraction of the image
 * (x of W, y of H; widths and radii of min(W, H); font sizes of H), never pixels,
 * so a document survives the image being scaled, cropped or rotated.
 */

import type { CapturedImageResult, ColorSpace } from '../../shared/capturedImage';
import type { Point, Rect } from '../../shared/geometry';

// The image record crosses the bridge, so it lives in the foundation; the
// editor core names it, and the plain geometry, as its own.
export type { CapturedImageResult, CaptureTargetKind, ColorSpace, ContentEdge } from '../../shared/capturedImage';
export type { Point, Rect } from '../../shared/geometry';

export type StrokeStyle = 'solid' | 'dashed' | 'dotted';
export type Head = 'none' | 'arrow' | 'dot';
export type TextLayout = 'inline';
export type TagDirection = 'left' | 'right';

export type Style = {
  color: string;
  colorSpace?: ColorSpace;
  opacity: number;
  strokeWidth: number;
  strokeStyle?: StrokeStyle;
};

type Base = { id: string; hdrGain?: number };

export type PathAnnotation = Base &
  Style & {
    kind: 'arrow' | 'line';
    start: Point;
    end: Point;
    control?: Point;
    startHead?: Head;
    endHead?: Head;
  };

export type MeasurementAnnotation = Base & Style & { kind: 'measurement'; start: Point; end: Point };

export type ShapeAnnotation = Base &
  Style & {
    kind: 'rectangle' | 'ellipse';
    rect: Rect;
    fillColor?: string;
    fillOpacity?: number;
    borderVisible?: boolean;
    cornerRadius?: number;
  };

export type PenAnnotation = Base & Style & { kind: 'pen'; points: Point[] };

export type MosaicStrokeAnnotation = Base & {
  kind: 'mosaicStroke';
  points: Point[];
  diameter: number;
  strength: number;
};

export type TextAnnotation = Base &
  Style & { kind: 'text'; origin: Point; text: string; fontSize: number; textLayout?: TextLayout };

export type TagAnnotation = Base & {
  kind: 'tag';
  anchor: Point;
  direction: TagDirection;
  text: string;
  fontSize: number;
  textLayout?: TextLayout;
  color: string;
  colorSpace?: ColorSpace;
  opacity: number;
};

export type QrAnnotation = Base & Style & { kind: 'qr'; origin: Point; data: string; size: number };

export type NumberAnnotation = Base & Style & { kind: 'number'; center: Point; value: number };

export type RedactionMode = 'mosaic' | 'blur' | 'solid';

export type RedactionAnnotation = Base & {
  kind: 'redaction';
  rect: Rect;
  mode: RedactionMode;
  strength: number;
  color: string;
  colorSpace?: ColorSpace;
};

export type HighlightAnnotation = Base & {
  kind: 'highlight';
  rect: Rect;
  mode?: 'spotlight';
  color: string;
  colorSpace?: ColorSpace;
  opacity: number;
};

export type Annotation =
  | PathAnnotation
  | MeasurementAnnotation
  | ShapeAnnotation
  | PenAnnotation
  | MosaicStrokeAnnotation
  | TextAnnotation
  | TagAnnotation
  | QrAnnotation
  | NumberAnnotation
  | RedactionAnnotation
  | HighlightAnnotation;

export type AnnotationKind = Annotation['kind'];

export type AnnotationDocument = {
  version: 3;
  image: CapturedImageResult;
  crop: Rect;
  annotations: readonly Annotation[];
  selectedId: string | null;
};

export const FULL_CROP: Readonly<Rect> = Object.freeze({ x: 0, y: 0, width: 1, height: 1 });

export const DOCUMENT_INVALID = 'The annotation document is invalid.';
export const IMAGE_DIMENSIONS_INVALID = 'The annotation image dimensions are invalid.';

/** Errors of the annotation modules carry their fixed English text as the message. */
export class AnnotationError extends Error {
  override name = 'AnnotationError';
}
