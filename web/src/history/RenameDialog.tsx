import { useId, useRef, useState, type FormEvent, type KeyboardEvent, type RefObject } from 'react';
import { useI18n } from '../i18n';
import type { HistoryItem } from '../shared/historyRecords';
import { useModalFocusBoundary } from '../shared/widgets';
import { validTitle } from './dialogRules';

export type RenameDialogProps = {
  item: HistoryItem;
  restoreFocusRef: RefObject<HTMLElement | null>;
  /** Resolves with the renamed item; a rejection keeps the dialog and the text. */
  rename: (title: string) => Promise<HistoryItem>;
  onRenamed: (item: HistoryItem) => void;
  onClose: () => void;
};

export function RenameDialog({ item, restoreFocusRef, rename, onRenamed, onClose }: RenameDialogProps) {
  const { t } = useI18n();
  const [text, setText] = useState(item.title);
  const [saving, setSaving] = useState(false);
  const [failed, setFailed] = useState(false);
  const panel = useRef<HTMLFormElement>(null);
  const field = useRef<HTMLInputElement>(null);
  const fieldId = useId();
  const headingId = useId();
  const title = validTitle(text);

  useModalFocusBoundary({ containerRef: panel, initialFocusRef: field, restoreFocusRef, busy: saving, onEscape: onClose });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (saving || title === null) return;
    setSaving(true);
    setFailed(false);
    rename(title).then(
      (renamed) => onRenamed(renamed),
      () => {
        setSaving(false);
        setFailed(true);
      },
    );
  };

  // An input method's Enter confirms the composition, not the dialog.
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter' && event.nativeEvent.isComposing) event.preventDefault();
  };

  return (
    <div className="confirm-dialog-backdrop">
      <form ref={panel} className="confirm-dialog history-dialog" role="dialog" aria-modal="true" aria-labelledby={headingId} tabIndex={-1} onSubmit={submit}>
        <h2 id={headingId} className="confirm-dialog__title">
          {t('history.rename')}
        </h2>
        <p className="confirm-dialog__message">{t('history.renameHint')}</p>
        <div className="vl-field">
          <label className="vl-field__label" htmlFor={fieldId}>
            {t('history.name')}
          </label>
          <input
            ref={field}
            id={fieldId}
            className="vl-input"
            value={text}
            aria-invalid={title === null}
            disabled={saving}
            onChange={(event) => setText(event.target.value)}
            onKeyDown={onKeyDown}
          />
          {title === null ? <p className="vl-field__error">{t('history.nameInvalid')}</p> : null}
        </div>
        {failed ? (
          <p className="confirm-dialog__error" role="alert">
            {t('history.renameFailed')}
          </p>
        ) : null}
        <div className="confirm-dialog__actions">
          <button type="button" className="vl-btn vl-btn--lg vl-btn--secondary" disabled={saving} onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button type="submit" className="vl-btn vl-btn--lg vl-btn--primary" disabled={saving || title === null}>
            {saving ? t('settings.working') : t('settings.save')}
          </button>
        </div>
      </form>
    </div>
  );
}
