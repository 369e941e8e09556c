// The document being edited: its undo history, the gesture preview over it,
// and the inline text and QR editors whose drafts become undo steps.
import { useCallback, useRef, useState, type RefObject } from 'react';
import {
  IDLE,
  commitQrInput,
  commitTextDraft,
  deleteSelected,
  newAnnotationId,
  newDocument,
  newHistory,
  pushHistory,
  replaceAnnotation,
  replaceImage,
  replacePresent,
  selectAnnotation,
  setContent,
  type AnnotationDocument,
  type CapturedImageResult,
  type EditHistory,
  type PointerState,
  type SnapGuide,
} from '../annotations';
import type { MessageKey } from '../i18n';
import { sameJson } from './sameJson';
import type { Entry, LatestEditorState, QrInput, TextEditor } from './editingState';

export type EditDocumentOptions = {
  image: CapturedImageResult;
  sourceUrl: string;
  initialDocument: AnnotationDocument | null | undefined;
  latest: RefObject<LatestEditorState>;
  /** A notice for the status line (a QR text that cannot be encoded). */
  onNotice: (key: MessageKey) => void;
};

export function useEditDocument({ image, sourceUrl, initialDocument, latest, onNotice }: EditDocumentOptions) {
  const [history, setHistory] = useState<EditHistory>(() => newHistory({ document: initialDocument ?? newDocument(image), sourceUrl }));
  const [preview, setPreview] = useState<AnnotationDocument | null>(null);
  const [pointer, setPointerState] = useState<PointerState>(IDLE);
  // The gesture as of the last pointer event handled, not of the last render:
  // a move and the release can both arrive before the page renders again, and
  // the release must continue from the move.
  const pointerNow = useRef<PointerState>(IDLE);
  const setPointer = useCallback((next: PointerState) => {
    pointerNow.current = next;
    setPointerState(next);
  }, []);
  const [guides, setGuides] = useState<SnapGuide[]>([]);
  const [textEditor, setTextEditor] = useState<TextEditor | null>(null);
  const [qrInput, setQrInput] = useState<QrInput | null>(null);

  // Commits and history.
  // The mirror is updated at once as well, so an output started in the same event renders what was just committed.
  const commit = useCallback((entry: Entry) => {
    latest.current = { ...latest.current, history: pushHistory(latest.current.history, entry) };
    setHistory((h) => pushHistory(h, entry));
    setPreview(null);
  }, [latest]);
  const commitDocument = useCallback((document: AnnotationDocument) => commit({ document, sourceUrl: latest.current.history.present.sourceUrl }), [commit, latest]);
  /** A selection change: it replaces the present entry rather than adding an undo step. */
  const replaceSelection = useCallback((document: AnnotationDocument) => setHistory((h) => replacePresent(h, document)), []);

  const closeTextEditor = useCallback((commitIt: boolean): boolean => {
    const editor = latest.current.textEditor;
    if (editor) {
      setTextEditor(null);
      if (!commitIt) return true;
      const current = latest.current.history.present.document;
      const trimmed = editor.value.trim();
      if (trimmed === '') {
        if (editor.existing) commitDocument(deleteSelected(selectAnnotation(current, editor.draft.id)));
        return true;
      }
      const next = commitTextDraft(current, editor.draft, editor.value);
      const before = current.annotations.find((a) => a.id === editor.draft.id);
      const after = next.annotations.find((a) => a.id === editor.draft.id);
      // Opening a text and leaving it as it was is not an edit.
      if (next !== current && !(before && sameJson(before, after))) commitDocument(next);
      return true;
    }
    const qr = latest.current.qrInput;
    if (qr) {
      if (!commitIt) {
        setQrInput(null);
        return true;
      }
      const current = latest.current.history.present.document;
      if (qr.id) {
        setQrInput(null);
        const next = setContent(current, qr.id, { data: qr.value });
        if (next !== current) commitDocument(next);
        return true;
      }
      const result = commitQrInput(current, qr.point, qr.value, latest.current.style, newAnnotationId());
      if (result?.notice) {
        onNotice(result.notice);
        return false;
      }
      setQrInput(null);
      if (result?.document) commitDocument(result.document);
    }
    return true;
  }, [commitDocument, latest, onNotice]);

  /** Everything an output must see finished first: an open editor and a running gesture. */
  const settle = useCallback(() => {
    closeTextEditor(true);
    const gesture = latest.current.pointer.gesture;
    if (gesture && (gesture.type === 'move' || gesture.type === 'handle') && gesture.current !== gesture.original) {
      commitDocument({ ...replaceAnnotation(latest.current.history.present.document, gesture.current.id, gesture.current), selectedId: gesture.current.id });
    }
    setPointer(IDLE);
    setPreview(null);
  }, [closeTextEditor, commitDocument, latest]);

  /** A new session from the host before the first edit: every entry is carried over and transient state dropped. */
  const carryToSession = useCallback((next: CapturedImageResult, nextSourceUrl: string) => {
    const carry = (entry: Entry): Entry => {
      try {
        return { document: replaceImage(entry.document, next), sourceUrl: nextSourceUrl };
      } catch {
        return { document: newDocument(next), sourceUrl: nextSourceUrl };
      }
    };
    setHistory((h) => ({ ...h, past: h.past.map(carry), present: carry(h.present), future: h.future.map(carry) }));
    setPreview(null);
    setPointer(IDLE);
    setTextEditor(null);
    setQrInput(null);
  }, []);

  return {
    history,
    setHistory,
    preview,
    setPreview,
    pointer,
    pointerNow,
    setPointer,
    guides,
    setGuides,
    textEditor,
    setTextEditor,
    qrInput,
    setQrInput,
    commit,
    commitDocument,
    replaceSelection,
    closeTextEditor,
    settle,
    carryToSession,
  };
}

export type EditDocument = ReturnType<typeof useEditDocument>;
