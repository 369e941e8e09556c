// The drawn annotations over the image, with the text being typed, the snap
// guides of a running gesture and the selection's handles.
import { AnnotationShape, selectedAnnotation, selectionHandles, type AnnotationDocument, type SnapGuide, type ToolName } from '../annotations';
import type { TextEditor } from './editingState';

export type AnnotationLayerProps = {
  document: AnnotationDocument;
  textEditor: TextEditor | null;
  /** A text or QR input is open: the selection shows no handles. */
  editorOpen: boolean;
  guides: SnapGuide[];
  tool: ToolName;
  /** Screen points per image pixel, so strokes and handles keep their on-screen size. */
  scale: number;
};

export function AnnotationLayer({ document: doc, textEditor, editorOpen, guides, tool, scale: k }: AnnotationLayerProps) {
  const W = doc.image.widthPixels;
  const H = doc.image.heightPixels;
  const selected = selectedAnnotation(doc);
  const handles = selected && tool !== 'crop' && !editorOpen ? selectionHandles(selected, { width: W, height: H }) : null;
  return (
    <svg className="annotation-editor__layer" viewBox={`0 0 ${W} ${H}`} preserveAspectRatio="none">
      {doc.annotations.map((a) =>
        textEditor && a.id === textEditor.draft.id ? null : <AnnotationShape key={a.id} annotation={a} selected={a.id === doc.selectedId} image={{ width: W, height: H }} interactive={tool !== 'crop'} zoom={k} />,
      )}
      {textEditor && textEditor.value.trim() !== '' && (
        <AnnotationShape annotation={{ ...textEditor.draft, text: textEditor.value, textLayout: 'inline' }} selected={false} image={{ width: W, height: H }} interactive={false} zoom={k} />
      )}
      {guides.map((g, i) =>
        g.axis === 'vertical' ? (
          <line key={i} className="annotation-editor__guide" x1={g.position * W} x2={g.position * W} y1={0} y2={H} />
        ) : (
          <line key={i} className="annotation-editor__guide" y1={g.position * H} y2={g.position * H} x1={0} x2={W} />
        ),
      )}
      {handles?.type === 'frame' && <rect className="annotation-editor__selection" x={handles.frame.x * W} y={handles.frame.y * H} width={handles.frame.width * W} height={handles.frame.height * H} />}
      {handles?.handles.map((h) => (
        <circle key={h.name} data-handle={h.name} className="annotation-editor__handle" cx={h.point.x * W} cy={h.point.y * H} r={6 / k} />
      ))}
    </svg>
  );
}
