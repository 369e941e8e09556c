import type { AnnotationDocument, Point, QrAnnotation, TagAnnotation, TextAnnotation } from '../model/types';
import { addAnnotation, replaceAnnotation } from '../model/document';
import { normalizeText } from '../geometry/text';
import { MAX_QR_BYTES, qrByteLength } from '../qr/qrMatrix';
import { styleFields } from './toolState';
import type { CurrentStyle, ToolNotice } from './types';

/**
 * Adds a new text or tag draft, or updates the existing one of that id, with
 * the typed text. Blank text adds nothing; a legacy text or tag becomes inline.
 */
export function commitTextDraft(doc: AnnotationDocument, draft: TextAnnotation | TagAnnotation, typed: string): AnnotationDocument {
  const text = normalizeText(typed);
  const exists = doc.annotations.some((a) => a.id === draft.id);
  if (text.trim() === '') return doc;
  const next = { ...draft, text, textLayout: 'inline' as const };
  if (!exists) return addAnnotation(doc, next);
  return replaceAnnotation(doc, draft.id, next);
}

export type QrCommit = { document: AnnotationDocument; notice?: undefined } | { document?: undefined; notice: ToolNotice };

/** Size of a new code as a share of the shorter image side. */
const NEW_QR_SIZE = 0.16;

/** Adds a QR code at `point`; too long a text keeps the input open with its notice. */
export function commitQrInput(doc: AnnotationDocument, point: Point, typed: string, style: CurrentStyle, id: string): QrCommit | null {
  const data = typed.trim();
  if (data === '') return null;
  if (qrByteLength(data) > MAX_QR_BYTES) return { notice: 'annotation.qrTooLong' };
  const code: QrAnnotation = { id, kind: 'qr', origin: point, size: NEW_QR_SIZE, data, ...styleFields(style) };
  return { document: addAnnotation(doc, code) };
}
