import { lazy, Suspense, useEffect, useState, type CSSProperties } from 'react';
import { readEditProject, type OpenedProject } from '../annotations/output/editProject';
import { outputClient as defaultOutputClient, type OutputClient } from '../annotations/output/outputClient';
import type { CapturedImageResult } from '../annotations';
import { useI18n } from '../i18n';
import { recordingClient as defaultRecordingClient } from '../shared/clients';
import { useWindowReady } from '../shared/window';
import { videoEditorClient as defaultEditorClient, type VideoEditorClient } from '../video-editor/videoEditorClient';
import { historyClient as defaultHistoryClient, type HistoryClient } from './historyClient';
import { editChoice, type RasterFormat } from './itemRules';
import { editorFrames, type Size } from './placement';
import './historyEditor.css';

const AnnotationEditor = lazy(() => import('../editor/AnnotationEditor'));
const VideoEditorApp = lazy(() => import('../video-editor/VideoEditorApp'));

export type HistoryEditorAppProps = {
  historyId: string;
  historyClient?: HistoryClient;
  recordingClient?: typeof defaultRecordingClient;
  editorClient?: VideoEditorClient;
  outputClient?: OutputClient;
};

type Target =
  | { kind: 'screenshot'; image: CapturedImageResult; format: RasterFormat; project: OpenedProject | null }
  | { kind: 'video'; sessionId: string };

class NotEditable extends Error {}

/** Reopens one history item: a screenshot in the annotation editor, a video in the video editor. */
async function loadTarget(client: HistoryClient, historyId: string): Promise<Target> {
  const item = await client.get(historyId);
  const choice = editChoice(item);
  if (!choice) throw new NotEditable();
  if (choice.kind === 'video') return choice;
  const prepared = await client.prepareScreenshotEdit(historyId);
  let project: OpenedProject | null = null;
  if (prepared.project !== null && prepared.project !== undefined) {
    try {
      project = readEditProject(prepared.project, prepared.image);
    } catch {
      // An unreadable project leaves the flattened image, with the notice.
    }
  }
  return { kind: 'screenshot', image: prepared.image, format: choice.format, project };
}

function useWindowSize(): Size {
  const [size, setSize] = useState<Size>(() => ({ width: window.innerWidth, height: window.innerHeight }));
  useEffect(() => {
    const onResize = () => setSize({ width: window.innerWidth, height: window.innerHeight });
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return size;
}

export default function HistoryEditorApp({
  historyId,
  historyClient = defaultHistoryClient,
  recordingClient = defaultRecordingClient,
  editorClient = defaultEditorClient,
  outputClient = defaultOutputClient,
}: HistoryEditorAppProps) {
  const { t } = useI18n();
  const [loading, setLoading] = useState(true);
  const [failed, setFailed] = useState(false);
  const [target, setTarget] = useState<Target | null>(null);
  const [editorReady, setEditorReady] = useState(false);
  const size = useWindowSize();

  useEffect(() => {
    let current = true;
    setLoading(true);
    setFailed(false);
    setTarget(null);
    setEditorReady(false);
    loadTarget(historyClient, historyId)
      .then(
        (loaded) => {
          if (current) setTarget(loaded);
        },
        () => {
          if (current) setFailed(true);
        },
      )
      .finally(() => {
        if (current) setLoading(false);
      });
    return () => {
      current = false;
    };
  }, [historyClient, historyId]);

  const screenshot = target?.kind === 'screenshot';
  useWindowReady(!loading && (!screenshot || editorReady), screenshot);

  if (loading) return <main className="history-editor history-editor--message">{t('history.openingEditor')}</main>;
  if (failed || !target) {
    return (
      <main className="history-editor history-editor--message" role="alert">
        {t('history.reopenError')}
      </main>
    );
  }

  if (target.kind === 'video') {
    return (
      <Suspense fallback={<main className="history-editor history-editor--message">{t('common.loading')}</main>}>
        <VideoEditorApp recording={{ sessionId: target.sessionId }} recordingClient={recordingClient} editorClient={editorClient} />
      </Suspense>
    );
  }

  const { displayFrame, previewRect } = editorFrames(size);
  const project = target.project;
  const notice: CSSProperties = { maxWidth: Math.min(560, Math.max(0, size.width - 32)) };
  return (
    <main className="history-editor">
      <Suspense fallback={<div className="history-editor--message">{t('common.loading')}</div>}>
        <AnnotationEditor
          image={target.image}
          sourceUrl={historyClient.assetUrl(target.image.sourcePath)}
          displayFrame={displayFrame}
          previewRect={previewRect}
          // At most one image pixel per page pixel: a small screenshot is not blown up while the zoom reads 100 %.
          maxFitScale={1 / Math.max(target.image.scaleFactor, 1)}
          initialDocument={project?.document ?? null}
          initialBackground={project?.background}
          initialWindowBackground={project?.windowBackground}
          initialFormat={project?.format ?? target.format}
          outputClient={outputClient}
          onReady={() => setEditorReady(true)}
        />
      </Suspense>
      {project ? null : (
        <p className="history-editor__notice" role="status" style={notice}>
          {t('history.flattenedScreenshotNotice')}
        </p>
      )}
    </main>
  );
}

export { HistoryEditorApp as HistoryVideoEditorApp };
