// The tool choice and the undo buttons. Choosing a tool first closes what the
// last one left open (the text being typed, the popovers, a gesture, a crop),
// and choosing the current tool again goes back to selecting, except for the
// number tool, where it restarts the count. While a crop is open, undo resets
// the crop instead of stepping back through the history.
import { useCallback, type Dispatch, type MutableRefObject, type SetStateAction } from 'react';
import { FULL_CROP, IDLE, redoHistory, undoHistory, type AnnotationDocument, type EditHistory, type PointerState, type Rect, type ToolName } from '../annotations';
import type { LatestEditorState } from './editingState';
import { sameJson } from './sameJson';

type ToolCommandsOptions = {
  latest: MutableRefObject<LatestEditorState>;
  history: EditHistory;
  setHistory: Dispatch<SetStateAction<EditHistory>>;
  cropDraft: Rect | null;
  setCropDraft: Dispatch<SetStateAction<Rect | null>>;
  resetCropDraft: () => void;
  setTool: Dispatch<SetStateAction<ToolName>>;
  setPointer: (next: PointerState) => void;
  setPreview: Dispatch<SetStateAction<AnnotationDocument | null>>;
  setSequence: Dispatch<SetStateAction<ReadonlySet<string>>>;
  closeTextEditor: (commitIt: boolean) => boolean;
  closePopovers: () => void;
  select: (document: AnnotationDocument) => void;
};

export function useToolCommands(options: ToolCommandsOptions) {
  const { latest, history, setHistory, cropDraft, setCropDraft, resetCropDraft, setTool, setPointer, setPreview, setSequence, closeTextEditor, closePopovers, select } = options;

  const chooseTool = useCallback(
    (next: ToolName) => {
      if (!closeTextEditor(true)) return;
      const current = latest.current.tool;
      closePopovers();
      setPointer(IDLE);
      setPreview(null);
      setCropDraft(null);
      if (next === current && next === 'number') {
        setSequence(new Set());
        return;
      }
      const chosen = next === current ? 'select' : next;
      if (chosen !== 'select') select({ ...latest.current.history.present.document, selectedId: null });
      if (chosen === 'crop') setCropDraft({ ...FULL_CROP });
      setTool(chosen);
    },
    [closeTextEditor, closePopovers, latest, select, setCropDraft, setPointer, setPreview, setSequence, setTool],
  );

  const undo = () => {
    if (cropDraft) return resetCropDraft();
    setHistory(undoHistory);
  };
  const redo = () => {
    if (!cropDraft) setHistory(redoHistory);
  };
  const canUndo = history.past.length > 0 || (cropDraft !== null && !sameJson(cropDraft, FULL_CROP));
  const canRedo = history.future.length > 0 && cropDraft === null;

  return { chooseTool, undo, redo, canUndo, canRedo };
}
