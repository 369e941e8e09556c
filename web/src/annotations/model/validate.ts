import type { Annotation, AnnotationDocument, ContentEdge, Point, Rect } from './types';
import { AnnotationError, DOCUMENT_INVALID } from './types';

/** Pen and brush points of one document together; beyond this drawing gets slow. */
export const MAX_STROKE_POINTS = 100_000;
export const MAX_TEXT_UNITS = 500;
export const MAX_QR_DATA_UNITS = 512;
const MAX_CONTENT_EDGES = 512;
const EXTENDED_LIMIT = 128;

const HDR_KINDS: ReadonlySet<string> = new Set([
  'highlight', 'text', 'tag', 'arrow', 'line', 'rectangle', 'ellipse', 'pen', 'number', 'measurement',
]);
const STROKE_STYLE_KINDS: ReadonlySet<string> = new Set([
  'arrow', 'line', 'measurement', 'rectangle', 'ellipse', 'pen', 'text', 'qr', 'number',
]);

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const inRange = (v: unknown, lo: number, hi: number): v is number => finite(v) && v >= lo && v <= hi;
const isInteger = (v: unknown): v is number => finite(v) && Number.isInteger(v);

export const isHexColor = (v: unknown): v is string => typeof v === 'string' && /^#([0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/.test(v);
const isColorSpace = (v: unknown) => v === 'srgb' || v === 'display-p3';
const optional = (v: unknown, check: (v: unknown) => boolean) => v === undefined || check(v);

export function isPoint(v: unknown): v is Point {
  return isObject(v) && inRange(v.x, 0, 1) && inRange(v.y, 0, 1);
}

export function isExtendedPoint(v: unknown): v is Point {
  return isObject(v) && inRange(v.x, -EXTENDED_LIMIT, EXTENDED_LIMIT) && inRange(v.y, -EXTENDED_LIMIT, EXTENDED_LIMIT);
}

export function isRect(v: unknown): v is Rect {
  return (
    isObject(v) &&
    inRange(v.x, 0, 1) &&
    inRange(v.y, 0, 1) &&
    finite(v.width) &&
    finite(v.height) &&
    v.width > 0 &&
    v.height > 0 &&
    v.x + v.width <= 1 &&
    v.y + v.height <= 1
  );
}

const notBlank = (v: unknown): v is string => typeof v === 'string' && v.trim() !== '';
const isText = (v: unknown) => notBlank(v) && v.length <= MAX_TEXT_UNITS;
const isFontSize = (v: unknown) => finite(v) && v > 0 && v <= 0.5;
const isPointList = (v: unknown): v is Point[] => Array.isArray(v) && v.length >= 2 && v.every(isPoint);

/** Gain an annotation really draws with: its own when its kind may carry one and it is in range. */
export function effectiveHdrGain(a: Annotation): number {
  const gain = a.hdrGain;
  return HDR_KINDS.has(a.kind) && inRange(gain, 1, 4) ? gain : 1;
}

export function hasHdrContent(annotations: readonly Annotation[]): boolean {
  return annotations.some((a) => effectiveHdrGain(a) > 1);
}

function styleValid(a: Record<string, unknown>): boolean {
  return (
    isHexColor(a.color) &&
    optional(a.colorSpace, isColorSpace) &&
    inRange(a.opacity, 0, 1) &&
    inRange(a.strokeWidth, 0, 0.2) &&
    optional(a.strokeStyle, (s) => s === 'solid' || s === 'dashed' || s === 'dotted')
  );
}

const isHead = (v: unknown) => v === 'none' || v === 'arrow' || v === 'dot';

function kindValid(a: Record<string, unknown>): boolean {
  const inline = a.textLayout === 'inline';
  const layoutValid = optional(a.textLayout, (v) => v === 'inline');
  switch (a.kind) {
    case 'arrow':
    case 'line':
      return (
        isExtendedPoint(a.start) &&
        isExtendedPoint(a.end) &&
        optional(a.control, isExtendedPoint) &&
        optional(a.startHead, isHead) &&
        optional(a.endHead, isHead)
      );
    case 'measurement':
      return isPoint(a.start) && isPoint(a.end);
    case 'rectangle':
    case 'ellipse':
      return (
        isRect(a.rect) &&
        optional(a.fillColor, isHexColor) &&
        optional(a.fillOpacity, (v) => inRange(v, 0, 1)) &&
        optional(a.borderVisible, (v) => typeof v === 'boolean') &&
        optional(a.cornerRadius, (v) => inRange(v, 0, 1))
      );
    case 'pen':
      return isPointList(a.points);
    case 'mosaicStroke':
      return isPointList(a.points) && inRange(a.diameter, 0.001, 0.2) && inRange(a.strength, 1, 64);
    case 'text':
      return (inline ? isExtendedPoint(a.origin) : isPoint(a.origin)) && isText(a.text) && isFontSize(a.fontSize) && layoutValid;
    case 'tag':
      return (
        (inline ? isExtendedPoint(a.anchor) : isPoint(a.anchor)) &&
        (a.direction === 'left' || a.direction === 'right') &&
        isText(a.text) &&
        isFontSize(a.fontSize) &&
        layoutValid &&
        isHexColor(a.color) &&
        optional(a.colorSpace, isColorSpace) &&
        inRange(a.opacity, 0, 1)
      );
    case 'qr':
      return (
        isPoint(a.origin) &&
        notBlank(a.data) &&
        a.data.length <= MAX_QR_DATA_UNITS &&
        finite(a.size) &&
        a.size > 0 &&
        a.size <= 1
      );
    case 'number':
      return isPoint(a.center) && isInteger(a.value) && a.value >= 0 && a.value <= 9999 && finite(a.strokeWidth) && a.strokeWidth > 0;
    case 'redaction':
      return (
        isRect(a.rect) &&
        (a.mode === 'mosaic' || a.mode === 'blur' || a.mode === 'solid') &&
        inRange(a.strength, 1, 64) &&
        isHexColor(a.color) &&
        optional(a.colorSpace, isColorSpace)
      );
    case 'highlight':
      return (
        isRect(a.rect) &&
        optional(a.mode, (v) => v === 'spotlight') &&
        isHexColor(a.color) &&
        optional(a.colorSpace, isColorSpace) &&
        finite(a.opacity) &&
        a.opacity > 0 &&
        a.opacity <= 1
      );
    default:
      return false;
  }
}

export function isAnnotationValid(value: unknown): value is Annotation {
  if (!isObject(value) || !notBlank(value.id)) return false;
  if (value.hdrGain !== undefined && (!HDR_KINDS.has(value.kind as string) || !inRange(value.hdrGain, 1, 4))) return false;
  if (STROKE_STYLE_KINDS.has(value.kind as string) && !styleValid(value)) return false;
  return kindValid(value);
}

export function isDocumentValid(doc: AnnotationDocument): boolean {
  if (!isObject(doc) || doc.version !== 3 || !isObject(doc.image)) return false;
  const { widthPixels, heightPixels } = doc.image;
  if (!isInteger(widthPixels) || widthPixels <= 0 || !isInteger(heightPixels) || heightPixels <= 0) return false;
  if (!isRect(doc.crop) || !Array.isArray(doc.annotations)) return false;
  const ids = new Set<string>();
  let strokePoints = 0;
  for (const a of doc.annotations) {
    if (!isAnnotationValid(a) || ids.has(a.id)) return false;
    ids.add(a.id);
    if (a.kind === 'pen' || a.kind === 'mosaicStroke') strokePoints += a.points.length;
  }
  if (strokePoints > MAX_STROKE_POINTS) return false;
  return doc.selectedId === null || (typeof doc.selectedId === 'string' && ids.has(doc.selectedId));
}

/** Throws the document error unless `doc` is valid; returns it for chaining. */
export function validated(doc: AnnotationDocument): AnnotationDocument {
  if (!isDocumentValid(doc)) throw new AnnotationError(DOCUMENT_INVALID);
  return doc;
}

/** Content edges as snapping uses them: an invalid list counts as none. */
export function validContentEdges(value: unknown): ContentEdge[] {
  if (!Array.isArray(value) || value.length > MAX_CONTENT_EDGES) return [];
  const keys = ['axis', 'position', 'start', 'end'];
  const ok = value.every(
    (e) =>
      isObject(e) &&
      Object.keys(e).length === 4 &&
      keys.every((k) => k in e) &&
      (e.axis === 'horizontal' || e.axis === 'vertical') &&
      inRange(e.position, 0, 1) &&
      inRange(e.start, 0, 1) &&
      inRange(e.end, 0, 1) &&
      (e.start as number) < (e.end as number),
  );
  return ok ? (value as ContentEdge[]) : [];
}
