import { useCallback, useEffect, useId, useRef, useState, type FormEvent, type RefObject } from 'react';
import { useI18n } from '../i18n';
import type { FinderMetadata } from '../shared/historyRecords';
import { useModalFocusBoundary } from '../shared/widgets';
import { joinTags, validMetadata } from './dialogRules';

export type MetadataDialogProps = {
  title: string;
  restoreFocusRef: RefObject<HTMLElement | null>;
  load: () => Promise<FinderMetadata>;
  save: (metadata: FinderMetadata) => Promise<unknown>;
  onClose: () => void;
};

type Phase = 'loading' | 'loadFailed' | 'ready' | 'saving';

/** The tags and comment kept with the item's file; loads on open, saves once at a time. */
export function MetadataDialog({ title, restoreFocusRef, load, save, onClose }: MetadataDialogProps) {
  const { t } = useI18n();
  const [phase, setPhase] = useState<Phase>('loading');
  const [failed, setFailed] = useState(false);
  const [tags, setTags] = useState('');
  const [comment, setComment] = useState('');
  const panel = useRef<HTMLFormElement>(null);
  const tagsField = useRef<HTMLTextAreaElement>(null);
  const alive = useRef(true);
  const headingId = useId();
  const tagsId = useId();
  const commentId = useId();
  const metadata = validMetadata(tags, comment);
  const working = phase === 'loading' || phase === 'saving';

  useModalFocusBoundary({ containerRef: panel, initialFocusRef: tagsField, restoreFocusRef, busy: phase === 'saving', onEscape: onClose });

  const fetchMetadata = useCallback(() => {
    setPhase('loading');
    setFailed(false);
    load().then(
      (loaded) => {
        if (!alive.current) return;
        setTags(joinTags(loaded.tags));
        setComment(loaded.comment);
        setPhase('ready');
      },
      () => {
        if (!alive.current) return;
        setFailed(true);
        setPhase('loadFailed');
      },
    );
  }, [load]);

  useEffect(() => {
    alive.current = true;
    fetchMetadata();
    return () => {
      alive.current = false;
    };
  }, [fetchMetadata]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (phase === 'loadFailed') {
      fetchMetadata();
      return;
    }
    if (phase !== 'ready' || metadata === null) return;
    setPhase('saving');
    setFailed(false);
    save(metadata).then(
      () => {
        if (alive.current) onClose();
      },
      () => {
        if (!alive.current) return;
        setFailed(true);
        setPhase('ready');
      },
    );
  };

  const invalid = phase === 'ready' && metadata === null;
  const confirmLabel = working ? t('settings.working') : phase === 'loadFailed' ? t('delivery.retry') : t('settings.save');

  return (
    <div className="confirm-dialog-backdrop">
      <form ref={panel} className="confirm-dialog history-dialog" role="dialog" aria-modal="true" aria-labelledby={headingId} aria-busy={working} tabIndex={-1} onSubmit={submit}>
        <h2 id={headingId} className="confirm-dialog__title">
          {t('delivery.finderMetadata')}
        </h2>
        <p className="confirm-dialog__message history-dialog__subject">{title}</p>
        <div className="vl-field">
          <label className="vl-field__label" htmlFor={tagsId}>
            {t('delivery.tags')}
          </label>
          <textarea ref={tagsField} id={tagsId} className="vl-input" rows={3} value={tags} aria-invalid={invalid} disabled={phase !== 'ready'} onChange={(event) => setTags(event.target.value)} />
        </div>
        <div className="vl-field">
          <label className="vl-field__label" htmlFor={commentId}>
            {t('delivery.comment')}
          </label>
          <textarea id={commentId} className="vl-input" rows={4} value={comment} aria-invalid={invalid} disabled={phase !== 'ready'} onChange={(event) => setComment(event.target.value)} />
        </div>
        {invalid ? <p className="vl-field__error">{t('delivery.metadataInvalid')}</p> : null}
        {failed ? (
          <p className="confirm-dialog__error" role="alert">
            {t('delivery.failed')}
          </p>
        ) : null}
        <div className="confirm-dialog__actions">
          <button type="button" className="vl-btn vl-btn--lg vl-btn--secondary" disabled={phase === 'saving'} onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button type="submit" className="vl-btn vl-btn--lg vl-btn--primary" disabled={working || invalid}>
            {confirmLabel}
          </button>
        </div>
      </form>
    </div>
  );
}
