export { default as AnnotationEditor, type AnnotationEditorProps, type ExternalOperation } from './AnnotationEditor';
export { historyPreviewRect } from './editorLayout';
export { qrClient, type QrClient, type QrResult } from './qrClient';
