// The records the editor's hooks share: one undo entry, the open inline
// editors, and the mirror of the latest render that long-lived handlers read.
import type { AnnotationDocument, CurrentStyle, EditHistory, PointerState, Rect, TagAnnotation, TextAnnotation, ToolName, ToolOptions, WindowOptions } from '../annotations';
import type { RasterFormat } from '../annotations/output/editProject';
import type { Background } from '../settings/BackgroundSettingsControl';

export type Entry = EditHistory['present'];
export type TextEditor = { draft: TextAnnotation | TagAnnotation; value: string; existing: boolean };
export type QrInput = { point: { x: number; y: number }; value: string; id?: string };

/**
 * What the last render saw. Handlers that outlive a render (window key
 * listeners, output actions) read it instead of their closure, and a commit
 * updates it at once so work started in the same event sees the new entry.
 */
export type LatestEditorState = {
  history: EditHistory;
  doc: AnnotationDocument;
  tool: ToolName;
  style: CurrentStyle;
  options: ToolOptions;
  cropDraft: Rect | null;
  textEditor: TextEditor | null;
  qrInput: QrInput | null;
  background: Background;
  windowBackground: WindowOptions;
  format: RasterFormat | 'heic';
  effectiveWindow: WindowOptions | undefined;
  pointer: PointerState;
};
