// Shows the captured image until the annotation editor module is wired in; it
// keeps the editor's contract of calling onReady once it is on screen.
import { useEffect, type ReactElement } from 'react';
import type { AnnotationEditorProps } from './loadAnnotationEditor';

export default function EditorStandIn({ sourceUrl, displayFrame, image, onReady }: AnnotationEditorProps): ReactElement {
  useEffect(() => {
    onReady();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const rect = image.target?.rectPoints;
  return (
    <div className="annotation-stage capture-editor-stand-in">
      <img
        alt=""
        src={sourceUrl}
        draggable={false}
        style={
          rect
            ? { left: rect.x - displayFrame.x, top: rect.y - displayFrame.y, width: rect.width, height: rect.height }
            : undefined
        }
      />
    </div>
  );
}
