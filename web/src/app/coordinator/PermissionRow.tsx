import { useEffect, useRef, type ReactNode } from 'react';
import { useI18n, type MessageKey } from '../../i18n';
import { rowAction, type PermissionRowState } from './permissionRowState';

export type PermissionRowProps = {
  row: PermissionRowState;
  icon: ReactNode;
  title: string;
  description: string;
  authorizeLabel: string;
  required?: boolean;
  pending?: 'request' | 'settings' | null;
  disabled?: boolean;
  onRequest: () => void;
  onSettings: () => void;
  onRecheck?: () => void;
  /** Why no one can grant this here (the session itself keeps it out of reach); it replaces any action. */
  unavailable?: string | null;
  /** What the state holds back, shown beside it (a grant that covers screenshots but not recordings). */
  note?: string | null;
  /** How the grant comes about where no one asked yet and the desktop asks itself at first use; it replaces any action. */
  asksFirst?: string | null;
};

type Message = { key: MessageKey; error: boolean; role: 'status' | 'alert' | undefined };

function messageOf(row: PermissionRowState, required: boolean): Message | null {
  const errorRole = (error: PermissionRowState['error']) => (error === 'check' && !required ? 'status' : 'alert');
  const failure = (key: MessageKey): Message => ({
    key,
    error: required || row.error !== 'check',
    role: errorRole(row.error),
  });
  if (row.error === 'check') return failure('settings.permissions.unavailable');
  if (row.error === 'settings') return failure('coordinator.openSystemSettingsFailed');
  if (row.error === 'request') return failure('settings.permissions.requestFailed');
  if (row.phase === 'restricted') return { key: 'settings.permissions.restrictedHint', error: false, role: undefined };
  if (row.phase === 'waiting') return { key: 'settings.permissions.pendingHint', error: false, role: undefined };
  if (row.phase === 'denied' && required) return { key: 'coordinator.screenPermissionDenied', error: false, role: 'alert' };
  return null;
}

/** One permission with what it is for, how it stands and the action it offers. */
export function PermissionRow({
  row,
  icon,
  title,
  description,
  authorizeLabel,
  required = false,
  pending = null,
  disabled = false,
  onRequest,
  onSettings,
  onRecheck,
  unavailable = null,
  note = null,
  asksFirst = null,
}: PermissionRowProps) {
  const { t } = useI18n();
  const group = useRef<HTMLDivElement>(null);
  // Stays true when focus falls to the page body because the focused button
  // went away; only a move to somewhere else clears it.
  const hadFocus = useRef(false);

  useEffect(() => {
    const element = group.current;
    if (row.phase !== 'granted' || !element || !hadFocus.current) return;
    const focused = document.activeElement;
    if (!focused || focused === document.body || element.contains(focused)) element.focus();
  }, [row.phase]);

  // The desktop's own dialog is the request: nothing to offer, nothing refused yet.
  const firstUse = !unavailable && row.phase !== 'granted' ? asksFirst : null;
  const message = unavailable || firstUse ? null : messageOf(row, required);
  const offered = rowAction(row);

  let state: ReactNode = null;
  if (unavailable) {
    state = (
      <span className="vl-badge vl-badge--warning">
        <span className="vl-dot" aria-hidden="true" />
        {t('coordinator.notAvailable')}
      </span>
    );
  } else if (firstUse) {
    state = (
      <span className="vl-badge vl-badge--neutral">
        <span className="vl-dot" aria-hidden="true" />
        {t('recording.permission.notDetermined')}
      </span>
    );
  } else if (row.phase === 'granted') {
    state = (
      <span className="vl-badge vl-badge--success">
        <span className="vl-dot" aria-hidden="true" />
        {t('coordinator.granted')}
      </span>
    );
  } else if (row.phase === 'checking') {
    state = <span className="permission-row__checking">{t('settings.permissions.checking')}</span>;
  } else if (offered === 'request' || offered === 'settings') {
    const label = pending
      ? t(pending === 'request' ? 'coordinator.granting' : 'coordinator.openingSystemSettings')
      : offered === 'request'
        ? authorizeLabel
        : t('coordinator.openSystemSettings');
    state = (
      <button
        type="button"
        className={`vl-btn vl-btn--sm ${required ? 'vl-btn--primary' : 'vl-btn--secondary'}`}
        disabled={disabled || pending !== null}
        aria-busy={pending !== null || undefined}
        onClick={offered === 'request' ? onRequest : onSettings}
      >
        {label}
      </button>
    );
  } else if (offered === 'recheck' && onRecheck) {
    state = (
      <button type="button" className="vl-btn vl-btn--sm vl-btn--ghost" disabled={disabled} onClick={onRecheck}>
        {t('coordinator.recheck')}
      </button>
    );
  }

  return (
    <div
      ref={group}
      className="permission-row"
      role="group"
      aria-label={title}
      tabIndex={-1}
      data-phase={row.phase}
      data-unavailable={unavailable ? true : undefined}
      data-asks-first={firstUse ? true : undefined}
      onFocus={() => {
        hadFocus.current = true;
      }}
      onBlur={(event) => {
        const next = event.relatedTarget;
        if (next instanceof Node && !event.currentTarget.contains(next)) hadFocus.current = false;
      }}
    >
      <span className="permission-row__icon" aria-hidden="true">
        {icon}
      </span>
      <div className="permission-row__text">
        <h2 className="permission-row__title">{title}</h2>
        <p className="permission-row__description">{description}</p>
        {unavailable || firstUse || note ? <p className="permission-row__message">{unavailable ?? firstUse ?? note}</p> : null}
        {message ? (
          <p className={`permission-row__message${message.error ? ' is-error' : ''}`} role={message.role}>
            {t(message.key)}
          </p>
        ) : null}
      </div>
      <div className="permission-row__state" aria-live="polite">
        {state}
      </div>
    </div>
  );
}
