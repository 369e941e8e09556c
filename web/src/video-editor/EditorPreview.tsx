// The picture above the timeline: the source frame under the playhead. It
// tells the editor when the media is ready, which lets the filmstrip start
// decoding without competing with the first frame.
import { useEffect, useRef } from 'react';
import { useI18n } from '../i18n';
import { outputToSource, type OutputSpan } from './timeMapping';

const SEEK_TOLERANCE_S = 0.015;

export type EditorPreviewProps = {
  mediaUrl: string;
  spans: readonly OutputSpan[];
  playheadMs: number;
  onReady(): void;
};

export function EditorPreview({ mediaUrl, spans, playheadMs, onReady }: EditorPreviewProps) {
  const { t } = useI18n();
  const video = useRef<HTMLVideoElement | null>(null);

  useEffect(() => {
    const element = video.current;
    const position = outputToSource(spans, playheadMs);
    if (!element || !position || element.readyState < 1) return;
    const target = position.sourceMs / 1000;
    if (Math.abs(element.currentTime - target) > SEEK_TOLERANCE_S) element.currentTime = target;
  }, [spans, playheadMs]);

  return (
    <div className="video-editor__preview">
      <video
        ref={video}
        src={mediaUrl}
        aria-label={t('video.preview')}
        muted
        playsInline
        preload="auto"
        crossOrigin="anonymous"
        onLoadedData={onReady}
      />
    </div>
  );
}
