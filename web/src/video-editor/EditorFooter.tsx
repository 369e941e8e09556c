// The status footer: export progress and its cancel button, the status and
// error lines, Retry save, and what narration audio is waiting for.
import { useI18n } from '../i18n';
import type { ExportFlows } from './useExportFlows';
import type { Narration } from './useNarration';

export type EditorFooterProps = {
  exports: ExportFlows;
  narration: Narration;
  saving: boolean;
  saveFailed: boolean;
  /** The last result and failure of other activities (saving, deleting), shown when the exports have none. */
  status: string | null;
  error: string | null;
  busy: boolean;
  onRetrySave(): void;
  onOriginalAudio(): void;
};

export function EditorFooter({ exports, narration, saving, saveFailed, status, error, busy, onRetrySave, onOriginalAudio }: EditorFooterProps) {
  const { t } = useI18n();
  const running = exports.phase !== null;
  const statusLine =
    exports.phase === 'cancelling'
      ? t('editor.exportCancelling')
      : running
        ? t('editor.exporting')
        : saving
          ? t('editor.saving')
          : (exports.status ?? status);
  const errorLine = exports.error ?? error;
  return (
    <footer className="video-editor__footer">
      {running ? <progress className="video-editor__progress" aria-label={t('editor.exporting')} /> : null}
      {exports.cancellable ? (
        <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" disabled={exports.phase === 'cancelling'} onClick={() => exports.cancel()}>
          {t('editor.cancelExport')}
        </button>
      ) : null}
      {statusLine ? (
        <p role="status" className="video-editor__status">
          {statusLine}
        </p>
      ) : null}
      {errorLine ? <p role="alert">{errorLine}</p> : null}
      {saveFailed ? (
        <p className="video-editor__save-failed" role="alert">
          {t('video.saveFailed')}
          <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" onClick={onRetrySave} disabled={busy}>
            {t('video.retrySave')}
          </button>
        </p>
      ) : null}
      {narration.readiness !== 'ready' ? (
        <p className="video-editor__narration-wait">
          {t(narration.readiness === 'failed' ? 'editor.narrationBlockedFailed' : 'editor.narrationBlocked')}
          {narration.readiness === 'failed' ? (
            <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" onClick={narration.retry}>
              {t('editor.retry')}
            </button>
          ) : null}
          <button type="button" className="vl-btn vl-btn--secondary vl-btn--sm" disabled={busy} onClick={onOriginalAudio}>
            {t('editor.originalAudio')}
          </button>
        </p>
      ) : null}
    </footer>
  );
}
