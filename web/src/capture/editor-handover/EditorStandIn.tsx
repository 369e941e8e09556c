// Shows the captured image until the annotation editor module is wired in; it
// keeps the editor's contract of calling onReady once it is on screen.
import { useEffect, type ReactElement } from 'react';
import type { AnnotationEditorProps } from './loadAnnotationEditor';

type OutputClient = { cancelSession: (sessionId: string) => Promise<unknown>; closeEditor: () => Promise<unknown> };

export default function EditorStandIn({ sourceUrl, displayFrame, image, onReady, client }: AnnotationEditorProps): ReactElement {
  useEffect(() => {
    onReady();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  useEffect(() => {
    const output = client as OutputClient | undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || !output) return;
      event.preventDefault();
      void output
        .cancelSession(image.sessionId)
        .catch(() => {})
        .then(() => output.closeEditor());
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [client, image.sessionId]);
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
