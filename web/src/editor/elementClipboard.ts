// The editor's own clipboard for annotations (never the system one). Pastes of
// one copy cascade; repeated duplicates of the same selection cascade too.
import { deepCopy, deleteSelected, pasteAnnotation, pasteOffset, selectedAnnotation, type Annotation, type AnnotationDocument } from '../annotations';

export type ElementClipboard = { copy: Annotation; pastes: number } | null;
export type DuplicateChain = { source: Annotation; lastId: string; count: number } | null;

export function copySelection(doc: AnnotationDocument): ElementClipboard {
  const a = selectedAnnotation(doc);
  return a ? { copy: deepCopy(a), pastes: 0 } : null;
}

export function cutSelection(doc: AnnotationDocument): { clipboard: ElementClipboard; document: AnnotationDocument } | null {
  const clipboard = copySelection(doc);
  return clipboard ? { clipboard, document: deleteSelected(doc) } : null;
}

export function pasteClipboard(doc: AnnotationDocument, clipboard: ElementClipboard, id: string): { clipboard: ElementClipboard; document: AnnotationDocument } | null {
  if (!clipboard) return null;
  const pastes = clipboard.pastes + 1;
  return { clipboard: { ...clipboard, pastes }, document: pasteAnnotation(doc, clipboard.copy, id, pasteOffset(pastes, doc.image.scaleFactor)) };
}

export function duplicateSelection(doc: AnnotationDocument, chain: DuplicateChain, id: string): { chain: DuplicateChain; document: AnnotationDocument } | null {
  const a = selectedAnnotation(doc);
  if (!a) return null;
  const continues = chain !== null && chain.lastId === a.id;
  const source = continues ? chain.source : deepCopy(a);
  const count = continues ? chain.count + 1 : 1;
  return { chain: { source, lastId: id, count }, document: pasteAnnotation(doc, source, id, pasteOffset(count, doc.image.scaleFactor)) };
}
