import { useId, useRef, type RefObject } from 'react';
import { useI18n } from '../../i18n';
import { useModalFocusBoundary } from './useModalFocusBoundary';
import './ConfirmDialog.css';

export type ConfirmTone = 'destructive' | 'primary';

export type AlternateAction = { label: string; tone: 'destructive' | (string & {}); onAction: () => void };

export type ConfirmDialogProps = {
  title: string;
  /** Replaces the heading as the dialog's accessible name. */
  ariaLabel?: string;
  message: string;
  errorMessage?: string;
  confirmLabel: string;
  confirmTone?: ConfirmTone;
  confirmDisabled?: boolean;
  alternateAction?: AlternateAction;
  /** The operation runs: every button is disabled and Escape is ignored. */
  busy?: boolean;
  restoreFocusRef?: RefObject<HTMLElement | null>;
  onConfirm: () => void;
  onCancel: () => void;
};

// A view's own Control/Command-Return shortcut (copy and close, for one) must
// not act behind the dialog, even from a text field inside it.
const primaryReturn = (event: KeyboardEvent) => event.key === 'Enter' && (event.metaKey || event.ctrlKey);

/**
 * A modal question with Cancel and one confirm button. Closing is the owner's
 * business: it stops rendering the dialog; a backdrop click does nothing.
 */
export function ConfirmDialog({
  title,
  ariaLabel,
  message,
  errorMessage,
  confirmLabel,
  confirmTone = 'destructive',
  confirmDisabled = false,
  alternateAction,
  busy = false,
  restoreFocusRef,
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  const { t } = useI18n();
  const titleId = useId();
  const messageId = useId();
  const panel = useRef<HTMLElement>(null);
  const cancelButton = useRef<HTMLButtonElement>(null);

  // Cancel comes first, so Return or Space right after opening cancels.
  useModalFocusBoundary({
    containerRef: panel,
    initialFocusRef: cancelButton,
    restoreFocusRef,
    busy,
    onEscape: onCancel,
    blockShortcut: primaryReturn,
  });

  const alternateClass =
    alternateAction?.tone === 'destructive'
      ? 'vl-btn vl-btn--lg vl-btn--ghost-danger is-destructive'
      : 'vl-btn vl-btn--lg vl-btn--secondary';
  const confirmClass =
    confirmTone === 'primary'
      ? 'vl-btn vl-btn--lg vl-btn--primary is-primary'
      : 'vl-btn vl-btn--lg vl-btn--ghost-danger is-destructive';

  return (
    <div className="confirm-dialog-backdrop">
      <section
        ref={panel}
        className="confirm-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={ariaLabel}
        aria-labelledby={ariaLabel ? undefined : titleId}
        aria-describedby={messageId}
        aria-busy={busy}
        tabIndex={-1}
      >
        <h2 id={titleId} className="confirm-dialog__title">
          {title}
        </h2>
        <p id={messageId} className="confirm-dialog__message">
          {message}
        </p>
        {errorMessage ? (
          <p className="confirm-dialog__error" role="alert">
            {errorMessage}
          </p>
        ) : null}
        <div className="confirm-dialog__actions">
          {alternateAction ? (
            <button type="button" className={alternateClass} disabled={busy} onClick={alternateAction.onAction}>
              {alternateAction.label}
            </button>
          ) : null}
          <button ref={cancelButton} type="button" className="vl-btn vl-btn--lg vl-btn--secondary" disabled={busy} onClick={onCancel}>
            {t('common.cancel')}
          </button>
          <button type="button" className={confirmClass} disabled={busy || confirmDisabled} onClick={onConfirm}>
            {confirmLabel}
          </button>
        </div>
      </section>
    </div>
  );
}
