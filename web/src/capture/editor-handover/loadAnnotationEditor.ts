// The annotation editor that a confirmed screenshot turns into. Fetched once
// per page, two frames after the page can be shown, and reused at the
// hand-over so the editor appears without a module fetch.
import type { ComponentType } from 'react';
import type { CapturedImageResult } from '../captureClient';
import type { Rect } from '../types';

/** The members of the editor's properties the overlay fills in. */
export type AnnotationEditorProps = {
  image: CapturedImageResult;
  sourceUrl: string;
  displayFrame: Rect;
  selectionAdjusting: boolean;
  onEditingStarted: () => void;
  onReady: () => void;
  [member: string]: unknown;
};

type EditorModule = { default: ComponentType<AnnotationEditorProps> };

let loading: Promise<EditorModule> | null = null;

export function loadAnnotationEditor(): Promise<EditorModule> {
  loading ??= import('./EditorStandIn').catch((error: unknown) => {
    loading = null;
    throw error;
  });
  return loading;
}
