// The annotation editor that a confirmed screenshot turns into. Fetched once
// per page, two frames after the page can be shown, and reused at the
// hand-over so the editor appears without a module fetch.
import type { ComponentType } from 'react';
import type { OverlayAnnotationEditorProps } from './OverlayAnnotationEditor';

export type AnnotationEditorProps = OverlayAnnotationEditorProps;

type EditorModule = { default: ComponentType<AnnotationEditorProps> };

let loading: Promise<EditorModule> | null = null;

export function loadAnnotationEditor(): Promise<EditorModule> {
  loading ??= import('./OverlayAnnotationEditor').catch((error: unknown) => {
    loading = null;
    throw error;
  });
  return loading;
}
