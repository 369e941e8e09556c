import type {
  Annotation,
  AnnotationDocument,
  CapturedImageResult,
  ColorSpace,
  Head,
  StrokeStyle,
  TagDirection,
} from './types';
import { AnnotationError, DOCUMENT_INVALID, FULL_CROP } from './types';
import { MAX_QR_DATA_UNITS, MAX_TEXT_UNITS, isHexColor, validated } from './validate';
import { clamp01 } from './round';
import { controlThrough } from '../geometry/curve';

export function newDocument(image: CapturedImageResult): AnnotationDocument {
  return { version: 3, image, crop: { ...FULL_CROP }, annotations: [], selectedId: null };
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** Reads a document from any JSON value; anything but a valid version 3 document is refused. */
export function parseDocument(value: unknown): AnnotationDocument {
  if (
    !isObject(value) ||
    value.version !== 3 ||
    !isObject(value.image) ||
    !Array.isArray(value.annotations) ||
    !(value.selectedId === undefined || value.selectedId === null || typeof value.selectedId === 'string')
  ) {
    throw new AnnotationError(DOCUMENT_INVALID);
  }
  const doc = { ...value, selectedId: value.selectedId ?? null } as unknown as AnnotationDocument;
  return validated(doc);
}

/** The edit project's form: no image, never a selection. */
export function documentToJson(doc: AnnotationDocument) {
  return { version: 3 as const, crop: doc.crop, annotations: doc.annotations, selectedId: null };
}

export function deepCopy<T extends Annotation>(a: T): T {
  return structuredClone(a);
}

export function selectedAnnotation(doc: AnnotationDocument): Annotation | undefined {
  return doc.selectedId === null ? undefined : doc.annotations.find((a) => a.id === doc.selectedId);
}

export function selectedCopy(doc: AnnotationDocument): Annotation | undefined {
  const a = selectedAnnotation(doc);
  return a && deepCopy(a);
}

export function addAnnotation(doc: AnnotationDocument, annotation: Annotation): AnnotationDocument {
  return validated({ ...doc, annotations: [...doc.annotations, annotation], selectedId: annotation.id });
}

export function selectAnnotation(doc: AnnotationDocument, id: string | null): AnnotationDocument {
  const selectedId = id !== null && doc.annotations.some((a) => a.id === id) ? id : null;
  return selectedId === doc.selectedId ? doc : { ...doc, selectedId };
}

export function deleteSelected(doc: AnnotationDocument): AnnotationDocument {
  if (!selectedAnnotation(doc)) return doc;
  return { ...doc, annotations: doc.annotations.filter((a) => a.id !== doc.selectedId), selectedId: null };
}

/** Replaces the annotation with `id` by `next`; the same document when nothing changed. */
export function replaceAnnotation(doc: AnnotationDocument, id: string, next: Annotation): AnnotationDocument {
  const index = doc.annotations.findIndex((a) => a.id === id);
  if (index < 0 || doc.annotations[index] === next) return doc;
  const annotations = doc.annotations.slice();
  annotations[index] = next;
  return { ...doc, annotations };
}

function updateSelected(doc: AnnotationDocument, update: (a: Annotation) => Annotation): AnnotationDocument {
  const a = selectedAnnotation(doc);
  if (!a) return doc;
  return replaceAnnotation(doc, a.id, update(a));
}

export type StyleChange = {
  color?: string;
  colorSpace?: ColorSpace;
  opacity?: number;
  strokeWidth?: number;
  strokeStyle?: StrokeStyle;
  hdrGain?: number;
};

function defined<T extends object>(fields: T): Partial<T> {
  return Object.fromEntries(Object.entries(fields).filter(([, v]) => v !== undefined)) as Partial<T>;
}

export function applyStyle(doc: AnnotationDocument, change: StyleChange): AnnotationDocument {
  if (change.hdrGain !== undefined && !(Number.isFinite(change.hdrGain) && change.hdrGain >= 1 && change.hdrGain <= 4)) {
    throw new AnnotationError('Invalid HDR gain.');
  }
  const colour = defined({ color: change.color, colorSpace: change.colorSpace });
  return updateSelected(doc, (a) => {
    switch (a.kind) {
      case 'redaction':
        return a.mode === 'solid' && Object.keys(colour).length > 0 ? { ...a, ...colour } : a;
      case 'highlight':
        if (change.hdrGain !== undefined) return { ...a, hdrGain: change.hdrGain };
        if (a.mode === 'spotlight') return a;
        return { ...a, ...colour, ...defined({ opacity: change.opacity }) };
      case 'mosaicStroke':
        return a;
      case 'tag':
        return { ...a, ...colour, ...defined({ opacity: change.opacity, hdrGain: change.hdrGain }) };
      default: {
        const fields = defined(change);
        return Object.keys(fields).length > 0 ? ({ ...a, ...fields } as Annotation) : a;
      }
    }
  });
}

export function setTagDirection(doc: AnnotationDocument, direction: TagDirection): AnnotationDocument {
  return updateSelected(doc, (a) => (a.kind === 'tag' && a.direction !== direction ? { ...a, direction } : a));
}

export type FillChange = {
  kind?: 'rectangle' | 'ellipse';
  fillColor?: string | null;
  fillOpacity?: number;
  borderVisible?: boolean;
  cornerRadius?: number;
};

export function setFill(doc: AnnotationDocument, change: FillChange): AnnotationDocument {
  const a = selectedAnnotation(doc);
  if (!a || (a.kind !== 'rectangle' && a.kind !== 'ellipse')) return doc;
  const next = { ...a, ...defined({ kind: change.kind, fillOpacity: change.fillOpacity, borderVisible: change.borderVisible, cornerRadius: change.cornerRadius }) };
  if (change.fillColor === null) {
    delete next.fillColor;
    next.borderVisible = true;
  } else if (change.fillColor !== undefined) {
    next.fillColor = change.fillColor;
  }
  if (next.borderVisible === false && next.fillColor === undefined) next.fillColor = next.color;
  return validated(replaceAnnotation(doc, a.id, next));
}

export type PathChange = { curved?: boolean; startHead?: Head; endHead?: Head };

/** How far a new bend pushes the chord's middle, as a share of the shorter image side. */
const BEND_SHARE = 0.15;

export function setPath(doc: AnnotationDocument, change: PathChange): AnnotationDocument {
  const a = selectedAnnotation(doc);
  if (!a || (a.kind !== 'arrow' && a.kind !== 'line')) return doc;
  const next = { ...a, ...defined({ startHead: change.startHead, endHead: change.endHead }) };
  if (change.curved === false) delete next.control;
  if (change.curved === true && !next.control) next.control = bendControl(next.start, next.end, doc.image.widthPixels, doc.image.heightPixels);
  return validated(replaceAnnotation(doc, a.id, next));
}

function bendControl(start: { x: number; y: number }, end: { x: number; y: number }, W: number, H: number) {
  const mid = { x: ((start.x + end.x) / 2) * W, y: ((start.y + end.y) / 2) * H };
  const dx = (end.x - start.x) * W;
  const dy = (end.y - start.y) * H;
  const length = Math.hypot(dx, dy);
  // A chord of zero length has no direction; bending it "up" is as good as any.
  const [nx, ny] = length === 0 ? [0, -1] : [-dy / length, dx / length];
  const distance = BEND_SHARE * Math.min(W, H);
  const inside = (p: { x: number; y: number }) => p.x >= 0 && p.x <= W && p.y >= 0 && p.y <= H;
  let point = { x: mid.x + nx * distance, y: mid.y + ny * distance };
  if (!inside(point)) point = { x: mid.x - nx * distance, y: mid.y - ny * distance };
  const middle = { x: clamp01(point.x / W), y: clamp01(point.y / H) };
  return controlThrough(start, end, middle);
}

export function setFontSize(doc: AnnotationDocument, fontSize: number): AnnotationDocument {
  if (!Number.isFinite(fontSize) || fontSize < 0.01 || fontSize > 0.5) return doc;
  return updateSelected(doc, (a) => ((a.kind === 'text' || a.kind === 'tag') && a.fontSize !== fontSize ? { ...a, fontSize } : a));
}

export function setStepNumber(doc: AnnotationDocument, value: number): AnnotationDocument {
  if (!Number.isInteger(value) || value < 0 || value > 9999) return doc;
  return updateSelected(doc, (a) => (a.kind === 'number' && a.value !== value ? { ...a, value } : a));
}

export function setMosaic(doc: AnnotationDocument, change: { strength?: number; diameter?: number }): AnnotationDocument {
  const { strength, diameter } = change;
  if (strength !== undefined && !(Number.isFinite(strength) && strength >= 1 && strength <= 64)) return doc;
  if (diameter !== undefined && !(Number.isFinite(diameter) && diameter >= 0.001 && diameter <= 0.2)) return doc;
  return updateSelected(doc, (a) => {
    if (a.kind === 'mosaicStroke') return { ...a, ...defined({ strength, diameter }) };
    if (a.kind === 'redaction' && a.mode !== 'solid' && strength !== undefined) return { ...a, strength };
    return a;
  });
}

export function setContent(doc: AnnotationDocument, id: string, content: { text?: string; data?: string }): AnnotationDocument {
  const a = doc.annotations.find((x) => x.id === id);
  if (!a) return doc;
  if ((a.kind === 'text' || a.kind === 'tag') && content.text !== undefined) {
    const text = content.text.trim();
    if (text === '' || text.length > MAX_TEXT_UNITS) return doc;
    return replaceAnnotation(doc, id, { ...a, text });
  }
  if (a.kind === 'qr' && content.data !== undefined) {
    const data = content.data.trim();
    if (data === '' || data.length > MAX_QR_DATA_UNITS) return doc;
    return replaceAnnotation(doc, id, { ...a, data });
  }
  return doc;
}

export function nextStepNumber(doc: AnnotationDocument, start = 1, ids?: ReadonlySet<string>): number {
  let largest = -Infinity;
  for (const a of doc.annotations) {
    if (a.kind === 'number' && (!ids || ids.has(a.id))) largest = Math.max(largest, a.value);
  }
  return Math.max(start, largest + 1);
}

export { isHexColor };
