// The editor's status line, its announcements for screen readers, and the
// errors and host operations shown over the stage.
import type { Pending } from '../annotations/output/outputActions';
import { useI18n, type MessageKey } from '../i18n';
import type { Size } from './editorLayout';

export type EditorMessagesProps = {
  /** What the status line shows, first match wins: an output at work, the host updating the selection, the live HDR preview loading, the last notice. */
  working: boolean;
  updatingSelection: boolean;
  liveLoading: boolean;
  statusKey: MessageKey | null;
  /** An HDR rendition is being prepared: the status line offers to stop it. */
  hdrPreparing: boolean;
  onCancelHdr: () => void;
  outputSize: Size;
  colorError: boolean;
  error: string | null;
  /** An output that reached the history but not its end: it can be retried or given up. */
  pending: Pending | null;
  onRetry: () => void;
  onGiveUp: () => void;
  /** The host's own operation over the editor, with its label. */
  operation: { pending: boolean; label?: string } | undefined;
};

export function EditorMessages({ working, updatingSelection, liveLoading, statusKey, hdrPreparing, onCancelHdr, outputSize, colorError, error, pending, onRetry, onGiveUp, operation }: EditorMessagesProps) {
  const { t } = useI18n();
  const status = working ? t('annotation.working') : updatingSelection ? t('annotation.updatingSelection') : liveLoading ? t('hdr.canvasPreparing') : statusKey ? t(statusKey) : '';
  return (
    <>
      <div className="annotation-editor__status" role="status" aria-live="polite">
        {status}
        {hdrPreparing && (
          <button type="button" className="vl-btn vl-btn--sm vl-btn--secondary" onClick={onCancelHdr}>
            {t('common.cancel')}
          </button>
        )}
      </div>
      <span className="annotation-editor__announce" role="status">
        {t('annotation.outputSize', { width: outputSize.width, height: outputSize.height })}
      </span>
      {colorError && (
        <p className="annotation-editor__color-error" role="alert">
          {t('annotation.colorInvalid')}
        </p>
      )}
      {error && (
        <div className="annotation-editor__error" role="alert">
          <span>{error}</span>
          {pending && (
            <>
              <button type="button" className="vl-btn vl-btn--sm vl-btn--primary" onClick={onRetry}>
                {t(pending.phase === 'none' ? 'annotation.retryHistory' : 'annotation.retryClose')}
              </button>
              <button type="button" className="vl-btn vl-btn--sm vl-btn--secondary" onClick={onGiveUp}>
                {t('annotation.cancel')}
              </button>
            </>
          )}
        </div>
      )}
      {operation?.pending && (
        <div className="annotation-editor__operation" role="status">
          {operation.label ?? t('annotation.working')}
        </div>
      )}
    </>
  );
}
