// Pointer input on the stage: presses, drags and double clicks become tool
// events for the annotation tools, and the step a tool answers is applied to
// the editor. A middle press pans; while a shape is drawn or moved a hint
// shows its size.
import { useState, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import {
  annotationBounds,
  newAnnotationId,
  reducePointer,
  screenPoint,
  selectedAnnotation,
  writeTextFontSize,
  type Annotation,
  type AnnotationDocument,
  type CapturedImageResult,
  type HandleName,
  type ToolName,
  type ToolPointerEvent,
  type ToolStep,
} from '../annotations';
import type { MessageKey } from '../i18n';
import { dimensionText, hintOffset } from './editorLayout';
import type { LatestEditorState } from './editingState';
import type { EditDocument } from './useEditDocument';
import type { ToolSettings } from './useToolSettings';
import type { CropAndRotate } from './useCropAndRotate';
import type { EditorView } from './useEditorView';

export type StagePointerOptions = {
  latest: RefObject<LatestEditorState>;
  edit: EditDocument;
  settings: ToolSettings;
  view: EditorView;
  crop: CropAndRotate;
  /** The shown document's image and its selected annotation. */
  image: CapturedImageResult;
  selected: Annotation | undefined;
  tool: ToolName;
  setTool: (tool: ToolName) => void;
  /** A selection change, not an undo step. */
  select: (document: AnnotationDocument) => void;
  closePopovers: () => void;
  onNotice: (key: MessageKey) => void;
  spaceHeld: boolean;
  dimensionUnit: 'pixels' | 'points';
  /** An output or the host is working: presses do nothing. */
  blocked: boolean;
};

export function useStagePointer({ latest, edit, settings, view, crop, image, selected, tool, setTool, select, closePopovers, onNotice, spaceHeld, dimensionUnit, blocked }: StagePointerOptions) {
  const [hint, setHint] = useState<{ x: number; y: number; text: string } | null>(null);
  const { pointer, pointerNow, setPointer, setPreview, setGuides, textEditor, setTextEditor, qrInput, setQrInput, closeTextEditor, commitDocument } = edit;
  const { style, options, setOptions, sequence, setSequence } = settings;
  const { toFraction, imageBox } = view;
  const k = view.scale;
  const W = image.widthPixels;
  const H = image.heightPixels;
  const editorOpen = textEditor !== null || qrInput !== null;

  const toolEvent = (type: ToolPointerEvent['type'], e: ReactPointerEvent): ToolPointerEvent => {
    const { point, frame: at } = toFraction(e.clientX, e.clientY);
    const target = e.target as Element;
    const shape = target.closest?.('[data-annotation-id]');
    const handle = target.closest?.('[data-handle]')?.getAttribute('data-handle') as HandleName | null;
    const hitId = handle && selected ? selected.id : shape?.getAttribute('data-annotation-id');
    return {
      type,
      pointerId: e.pointerId,
      point,
      screen: screenPoint(at.x, at.y),
      button: e.button,
      modifiers: { shift: e.shiftKey, option: e.altKey, control: e.ctrlKey || e.metaKey },
      time: e.timeStamp,
      ...(hitId ? { hit: { annotationId: hitId, ...(handle ? { handle } : {}) } } : {}),
    };
  };

  const applyStep = (step: ToolStep) => {
    if (step.commitEditor) closeTextEditor(true);
    setPointer(step.state);
    setPreview(step.preview);
    setGuides(step.guides);
    if (step.select) select(step.select);
    if (step.commit) commitDocument(step.commit);
    if (step.switchToSelect) setTool('select');
    if (step.closePopovers) closePopovers();
    if (step.openText) setTextEditor({ draft: step.openText, value: step.openText.text, existing: latest.current.history.present.document.annotations.some((a) => a.id === step.openText!.id) });
    if (step.openQr) {
      if ('point' in step.openQr) setQrInput({ point: step.openQr.point, value: '' });
      else {
        const code = latest.current.history.present.document.annotations.find((a) => a.id === (step.openQr as { annotationId: string }).annotationId);
        if (code?.kind === 'qr') setQrInput({ point: code.origin, value: code.data, id: code.id });
      }
    }
    if (step.notice) onNotice(step.notice);
    if (step.sequenceId) setSequence((s) => new Set([...s, step.sequenceId!]));
    if (step.textFontSize !== undefined) {
      setOptions((o) => ({ ...o, textFontSize: step.textFontSize! }));
      writeTextFontSize(step.textFontSize);
    }
  };

  const dispatchPointer = (type: ToolPointerEvent['type'], e: ReactPointerEvent) => {
    const ctx = {
      document: latest.current.history.present.document,
      tool,
      style,
      options,
      sequence,
      zoom: k,
      editorOpen,
      spaceHeld,
      newId: newAnnotationId,
    };
    const event = toolEvent(type, e);
    const step = reducePointer(pointerNow.current, event, ctx);
    applyStep(step);
    if (step.state.gesture?.type === 'pan' && type === 'down') view.startPan(e.pointerId, { x: e.clientX, y: e.clientY });
    const g = step.state.gesture;
    if (g && g.type !== 'pan' && type === 'move') {
      const shown = step.preview ? selectedAnnotation(step.preview) ?? (g.type === 'draw' ? g.draft : undefined) : undefined;
      if (shown) {
        const b = annotationBounds(shown, { width: W, height: H });
        const unit = dimensionUnit;
        const text = `${dimensionText(b.width * W, unit, image.scaleFactor)} × ${dimensionText(b.height * H, unit, image.scaleFactor)} ${unit === 'pixels' ? 'px' : 'pt'}`;
        const at = toFraction(e.clientX, e.clientY).frame;
        const offset = hintOffset({ x: at.x - imageBox.x, y: at.y - imageBox.y }, imageBox);
        setHint({ x: at.x + offset.dx, y: at.y + offset.dy, text });
      }
    } else setHint(null);
  };

  const onStageDown = (e: ReactPointerEvent) => {
    if (blocked) return;
    // The press must not move focus: a text editor it opens takes the focus and would lose it at once.
    e.preventDefault();
    (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
    if (e.button === 1) {
      view.startPan(e.pointerId, { x: e.clientX, y: e.clientY });
      return;
    }
    if (tool === 'crop') return;
    dispatchPointer('down', e);
  };
  const onStageMove = (e: ReactPointerEvent) => {
    if (view.continuePan(e.pointerId, { x: e.clientX, y: e.clientY })) return;
    if (crop.continueCropDrag(e)) return;
    if (pointerNow.current.gesture) dispatchPointer('move', e);
  };
  const onStageUp = (e: ReactPointerEvent, cancelled = false) => {
    view.endPan(e.pointerId);
    if (crop.endCropDrag(e.pointerId)) return;
    if (pointerNow.current.gesture) dispatchPointer(cancelled ? 'cancel' : 'up', e);
    setHint(null);
  };
  const onDoubleClick = (e: ReactPointerEvent) =>
    applyStep(reducePointer(pointer, { ...toolEvent('doubleClick', e), pointerId: -1 }, { document: edit.history.present.document, tool, style, options, sequence, zoom: k, editorOpen, spaceHeld, newId: newAnnotationId }));

  return { hint, onStageDown, onStageMove, onStageUp, onDoubleClick };
}
