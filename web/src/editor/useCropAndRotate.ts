// The crop draft and its frame drags, and the crop and rotation that cut the
// shown image into a new undo step.
import { useCallback, useRef, useState, type Dispatch, type PointerEvent as ReactPointerEvent, type RefObject, type SetStateAction } from 'react';
import { FULL_CROP, transformCropFrame, type HandleName, type Rect, type ToolName } from '../annotations';
import type { MessageKey } from '../i18n';
import { applyCrop, applyRotation, CROP_APPLY_FAILED } from './editorImage';
import type { Entry, LatestEditorState } from './editingState';

type CropDrag = { pointerId: number; handle: HandleName; start: { x: number; y: number }; frame: Rect };
type Point = { x: number; y: number };

export type CropAndRotateOptions = {
  latest: RefObject<LatestEditorState>;
  imageRef: RefObject<HTMLImageElement | null>;
  tool: ToolName;
  setTool: (tool: ToolName) => void;
  commit: (entry: Entry) => void;
  /** Everything an output must see finished first. */
  settle: () => void;
  /** Drops what no longer fits a changed image (the element clipboard). */
  onImageChanged: () => void;
  setEdits: Dispatch<SetStateAction<number>>;
  setError: (message: string) => void;
  t: (key: MessageKey) => string;
  /** A client point as a fraction of the image. */
  toImagePoint: (clientX: number, clientY: number) => Point;
  busy: boolean;
};

export function useCropAndRotate({ latest, imageRef, tool, setTool, commit, settle, onImageChanged, setEdits, setError, t, toImagePoint, busy }: CropAndRotateOptions) {
  const [cropDraft, setCropDraft] = useState<Rect | null>(null);
  const cropDragRef = useRef<CropDrag | null>(null);

  const applyCropDraft = useCallback((): Entry | null => {
    const draft = latest.current.cropDraft;
    const current = latest.current.history.present;
    if (!draft) return current;
    const img = imageRef.current;
    try {
      if (!img) throw new Error(CROP_APPLY_FAILED);
      const step = applyCrop(current.document, img, draft);
      commit(step);
      latest.current = { ...latest.current, cropDraft: null };
      setCropDraft(null);
      setTool('select');
      onImageChanged();
      setEdits((n) => n + 1);
      return step;
    } catch {
      setError(t('annotation.cropApplyFailed'));
      return null;
    }
  }, [commit, t, latest, imageRef, setTool, onImageChanged, setEdits, setError]);

  const rotate = () => {
    settle();
    const entry = applyCropDraft();
    if (!entry) return;
    const img = imageRef.current;
    try {
      if (!img) throw new Error(CROP_APPLY_FAILED);
      const source = entry === latest.current.history.present ? img : null;
      const step = source ? applyRotation(entry.document, source) : null;
      if (step) {
        commit(step);
        onImageChanged();
        setEdits((n) => n + 1);
        return;
      }
      // The crop just applied is not loaded yet: rotate from its own data URL.
      const pending = new Image();
      pending.onload = () => {
        try {
          commit(applyRotation(entry.document, pending));
          setEdits((n) => n + 1);
        } catch {
          setError(t('annotation.cropApplyFailed'));
        }
      };
      pending.src = entry.sourceUrl;
    } catch {
      setError(t('annotation.cropApplyFailed'));
    }
  };

  // Crop frame.
  const onCropDown = (handle: HandleName) => (e: ReactPointerEvent) => {
    if (!cropDraft || busy) return;
    e.stopPropagation();
    if (handle === 'move' && cropDraft.width >= 1 && cropDraft.height >= 1) return;
    (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
    cropDragRef.current = { pointerId: e.pointerId, handle, start: toImagePoint(e.clientX, e.clientY), frame: cropDraft };
  };
  /** Moves a running frame drag; false when none runs. */
  const continueCropDrag = (e: ReactPointerEvent): boolean => {
    const drag = cropDragRef.current;
    if (!drag) return false;
    if (drag.pointerId !== e.pointerId) return true;
    const p = toImagePoint(e.clientX, e.clientY);
    setCropDraft(transformCropFrame(drag.frame, drag.handle, { x: p.x - drag.start.x, y: p.y - drag.start.y }));
    return true;
  };
  /** Ends this pointer's frame drag; false when it had none. */
  const endCropDrag = (pointerId: number): boolean => {
    if (cropDragRef.current?.pointerId !== pointerId) return false;
    cropDragRef.current = null;
    return true;
  };
  const dropCropDrag = () => {
    cropDragRef.current = null;
  };
  const nudgeCrop = (handle: HandleName, delta: Point) => setCropDraft((c) => (c ? transformCropFrame(c, handle, delta) : c));
  /** Back to the whole image while the crop tool is on, else no draft. */
  const resetCropDraft = () => setCropDraft(tool === 'crop' ? { ...FULL_CROP } : null);
  const cancelCrop = () => {
    setCropDraft(null);
    setTool('select');
  };
  const cropValid = cropDraft !== null && cropDraft.width >= 0.01 && cropDraft.height >= 0.01;

  return {
    cropDraft,
    setCropDraft,
    cropValid,
    cropDragging: () => cropDragRef.current !== null,
    applyCropDraft,
    rotate,
    onCropDown,
    continueCropDrag,
    endCropDrag,
    dropCropDrag,
    nudgeCrop,
    resetCropDraft,
    cancelCrop,
  };
}

export type CropAndRotate = ReturnType<typeof useCropAndRotate>;
