// Copy, cut, paste and duplicate of annotations through the editor's own
// clipboard, with the cascade that repeated pastes and duplicates follow.
import { useCallback, useState, type RefObject } from 'react';
import { newAnnotationId, type AnnotationDocument } from '../annotations';
import type { MessageKey } from '../i18n';
import { copySelection, cutSelection, duplicateSelection, pasteClipboard, type DuplicateChain, type ElementClipboard } from './elementClipboard';
import type { LatestEditorState } from './editingState';

export type ElementAction = 'elementCopy' | 'elementCut' | 'elementPaste' | 'elementDuplicate';

export type ElementClipboardOptions = {
  latest: RefObject<LatestEditorState>;
  commitDocument: (document: AnnotationDocument) => void;
  onStatus: (key: MessageKey) => void;
  /** An action that failed, with the message to show. */
  onError: (message: string) => void;
  t: (key: MessageKey) => string;
};

export function useElementClipboard({ latest, commitDocument, onStatus, onError, t }: ElementClipboardOptions) {
  const [clipboard, setClipboard] = useState<ElementClipboard>(null);
  const [chain, setChain] = useState<DuplicateChain>(null);

  const run = (kind: ElementAction) => {
    const current = latest.current.history.present.document;
    try {
      if (kind === 'elementCopy') {
        const copied = copySelection(current);
        if (!copied) return;
        setClipboard(copied);
        onStatus('annotation.output.elementCopied');
      } else if (kind === 'elementCut') {
        const cut = cutSelection(current);
        if (!cut) return;
        setClipboard(cut.clipboard);
        commitDocument(cut.document);
        onStatus('annotation.output.elementCut');
      } else if (kind === 'elementPaste') {
        const pasted = pasteClipboard(current, clipboard, newAnnotationId());
        if (!pasted) return;
        setClipboard(pasted.clipboard);
        commitDocument(pasted.document);
        onStatus('annotation.output.elementPasted');
      } else {
        const duplicated = duplicateSelection(current, chain, newAnnotationId());
        if (!duplicated) return;
        setChain(duplicated.chain);
        commitDocument(duplicated.document);
        onStatus('annotation.output.elementDuplicated');
      }
    } catch {
      onError(t('annotation.elementCopyFailed'));
    }
  };

  /** The image changed under the annotations (a crop, a rotation, a new session): nothing copied still fits it. */
  const forget = useCallback(() => {
    setClipboard(null);
    setChain(null);
  }, []);

  /** Duplicates cascade only while the last duplicate stays selected. */
  const followSelection = useCallback((document: AnnotationDocument) => setChain((c) => (c && c.lastId === document.selectedId ? c : null)), []);

  return { run, forget, followSelection };
}
