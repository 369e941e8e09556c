import { useRef, useState } from 'react';
import { useI18n, type MessageKey } from '../i18n';
import type { OutputClient } from '../annotations/output/outputClient';
import type { QrClient, QrResult } from './qrClient';

export type QrResultsProps = {
  results: QrResult[];
  client: QrClient;
  sessionId: string;
  output: OutputClient;
  onBusy: (busy: boolean) => void;
  onStatus: (key: MessageKey | null) => void;
  onError: (message: string | null) => void;
  onDismiss: () => void;
};

const COPIED_MS = 1800;

/** The codes found in the capture; opening a link ends the capture, each step at most once. */
export function QrResults({ results, client, sessionId, output, onBusy, onStatus, onError, onDismiss }: QrResultsProps) {
  const { t } = useI18n();
  const [copied, setCopied] = useState<{ id: string; ok: boolean } | null>(null);
  const done = useRef({ opened: false, cancelled: false });

  const copy = async (id: string) => {
    try {
      await client.copy(sessionId, id);
      setCopied({ id, ok: true });
    } catch {
      setCopied({ id, ok: false });
    }
    setTimeout(() => setCopied((c) => (c?.id === id ? null : c)), COPIED_MS);
  };

  const open = async (id: string) => {
    onBusy(true);
    onError(null);
    onStatus('annotation.qrOpening');
    try {
      if (!done.current.opened) {
        await client.open(sessionId, id);
        done.current.opened = true;
      }
      if (!done.current.cancelled) {
        await output.cancelSession(sessionId);
        done.current.cancelled = true;
      }
      await output.closeEditor();
    } catch {
      onStatus(null);
      onError(t('annotation.qrOpenFailed'));
    } finally {
      onBusy(false);
    }
  };

  return (
    <section
      className="editor-qr"
      aria-label={t('annotation.qrDetected')}
      onKeyDown={(e) => {
        if (e.key === 'Escape' && !e.nativeEvent.isComposing) {
          e.preventDefault();
          e.stopPropagation();
          onDismiss();
        }
      }}
    >
      <h3>{t('annotation.qrDetected')}</h3>
      <ul>
        {results.map((r) => (
          <li key={r.id}>
            {r.url ? (
              <button type="button" className="vl-btn vl-btn--sm vl-btn--secondary" aria-label={`${t('annotation.qrOpen')} · ${r.host ?? ''} · ${r.url}`} onClick={() => void open(r.id)}>
                <span>{r.host}</span> <span className="editor-qr__url">{r.url}</span> <span>{t('annotation.qrOpen')} ↗</span>
              </button>
            ) : (
              <span className="editor-qr__text">{r.text}</span>
            )}
            <button type="button" className="vl-btn vl-btn--sm" onClick={() => void copy(r.id)}>
              {copied?.id === r.id ? t(copied.ok ? 'editor.copied' : 'annotation.qrCopyFailed') : t('annotation.qrCopy')}
            </button>
          </li>
        ))}
      </ul>
      <button type="button" className="vl-icon-btn" aria-label={t('annotation.qrDismiss')} onClick={onDismiss}>
        ×
      </button>
    </section>
  );
}
