// The live HDR preview over the stage while HDR editing is on, and the notice
// that offers another try when it fails.
import { useState, type ComponentProps } from 'react';
import type { LiveCanvasState } from '../annotations/hdr/liveHdrCanvas';
import { useI18n } from '../i18n';
import { LiveHdrLayer } from './LiveHdrLayer';

export type LiveHdrPreviewProps = Omit<ComponentProps<typeof LiveHdrLayer>, 'attempt' | 'onState'> & {
  shown: boolean;
  /** The preview failed while HDR editing is still on. */
  failed: boolean;
  onState: (state: LiveCanvasState | null) => void;
};

export function LiveHdrPreview({ shown, failed, onState, ...layer }: LiveHdrPreviewProps) {
  const { t } = useI18n();
  const [attempt, setAttempt] = useState(0);
  return (
    <>
      {shown && <LiveHdrLayer {...layer} attempt={attempt} onState={onState} />}
      {failed && (
        <div className="annotation-editor__hdr-failed" role="alert">
          <span>{t('hdr.canvasFailed')}</span>
          <button
            type="button"
            className="vl-btn vl-btn--sm vl-btn--secondary"
            onClick={() => {
              onState(null);
              setAttempt((n) => n + 1);
            }}
          >
            {t('hdr.retryCanvas')}
          </button>
        </div>
      )}
    </>
  );
}
