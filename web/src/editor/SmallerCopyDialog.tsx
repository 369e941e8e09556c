import { useEffect, useId, useRef, useState, type RefObject } from 'react';
import { useI18n } from '../i18n';
import { useModalFocusBoundary } from '../shared/widgets';
import type { ColorSpace } from '../annotations';
import { DEFAULT_SMALLER_SCALE, smallerPng } from '../annotations/output/smallerCopy';

export type SmallerCopyDialogProps = {
  prepare: () => Promise<Uint8Array>;
  colorSpace: ColorSpace;
  copying: boolean;
  restoreFocusRef: RefObject<HTMLElement | null>;
  onCopy: (png: Uint8Array) => Promise<void>;
  onClose: () => void;
};

type Smaller = { bytes: Uint8Array; width: number; height: number; url: string };

export function SmallerCopyDialog({ prepare, colorSpace, copying, restoreFocusRef, onCopy, onClose }: SmallerCopyDialogProps) {
  const { t, language } = useI18n();
  const titleId = useId();
  const panel = useRef<HTMLElement>(null);
  const slider = useRef<HTMLInputElement>(null);
  const [full, setFull] = useState<Uint8Array | null>(null);
  const [scale, setScale] = useState(DEFAULT_SMALLER_SCALE);
  const [smaller, setSmaller] = useState<Smaller | null>(null);
  const [loadedUrl, setLoadedUrl] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  const [copyFailed, setCopyFailed] = useState(false);
  const [attempt, setAttempt] = useState(0);

  useModalFocusBoundary({ containerRef: panel, initialFocusRef: slider, restoreFocusRef, busy: copying, onEscape: onClose });

  useEffect(() => {
    let live = true;
    setFailed(false);
    prepare().then(
      (bytes) => live && setFull(bytes),
      () => live && setFailed(true),
    );
    return () => {
      live = false;
    };
    // Prepared once; Retry prepares again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [attempt]);

  useEffect(() => {
    if (!full) return;
    let live = true;
    smallerPng(full, scale, colorSpace).then(
      (result) => {
        if (!live) return;
        const url = URL.createObjectURL(new Blob([result.bytes as BlobPart], { type: 'image/png' }));
        setSmaller((old) => {
          if (old) URL.revokeObjectURL(old.url);
          return { ...result, url };
        });
      },
      () => live && setFailed(true),
    );
    return () => {
      live = false;
    };
  }, [full, scale, colorSpace]);
  useEffect(
    () => () => {
      if (smaller) URL.revokeObjectURL(smaller.url);
    },
    [smaller],
  );

  const digits = new Intl.NumberFormat(language);
  const notSmaller = smaller !== null && full !== null && smaller.bytes.length >= full.length;
  const ready = smaller !== null && loadedUrl === smaller.url;
  return (
    <div className="editor-dialog-backdrop">
      <section ref={panel} className="editor-dialog" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <h2 id={titleId}>{t('compact.title')}</h2>
        <label className="editor-dialog__scale">
          <span>{t('compact.scale')}</span>
          <input ref={slider} type="range" min={10} max={90} step={10} value={scale} onChange={(e) => setScale(Number(e.target.value))} />
          <output>
            {scale}%
          </output>
        </label>
        {smaller && <img className="editor-dialog__preview" alt={t('compact.preview')} src={smaller.url} onLoad={() => setLoadedUrl(smaller.url)} />}
        {!ready && !failed && <p role="status">{t('annotation.working')}</p>}
        {smaller && full && (
          <p className="editor-dialog__size">
            {smaller.width} × {smaller.height} px · {digits.format(smaller.bytes.length)} {t('compact.bytes')} / {digits.format(full.length)} {t('compact.bytes')}
          </p>
        )}
        {notSmaller && <p role="alert">{t('compact.notSmaller')}</p>}
        {failed && (
          <p role="alert">
            {t('compact.generateFailed')}{' '}
            <button type="button" className="vl-btn vl-btn--sm vl-btn--secondary" onClick={() => setAttempt((n) => n + 1)}>
              {t('compact.retry')}
            </button>
          </p>
        )}
        {copyFailed && <p role="alert">{t('compact.copyFailed')}</p>}
        <div className="editor-dialog__buttons">
          <button type="button" className="vl-btn vl-btn--secondary" disabled={copying} onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button
            type="button"
            className="vl-btn vl-btn--primary"
            disabled={!ready || notSmaller || failed || copying}
            onClick={() => {
              if (!smaller) return;
              setCopyFailed(false);
              onCopy(smaller.bytes).catch(() => setCopyFailed(true));
            }}
          >
            {copying ? t('annotation.working') : t('compact.copy')}
          </button>
        </div>
      </section>
    </div>
  );
}
