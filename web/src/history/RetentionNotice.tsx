import { useCallback, useEffect, useRef, useState } from 'react';
import { useI18n } from '../i18n';
import type { AppSettings } from '../shared/types';

export type RetentionSettingsClient = {
  get: () => Promise<AppSettings>;
  onUpdated: (handler: () => void) => Promise<() => void>;
};

type Retention = { state: 'loading' } | { state: 'failed' } | { state: 'known'; days: number };

/** How long unfavourited managed captures are kept, read again on every settings change. */
export function RetentionNotice({ settingsClient }: { settingsClient: RetentionSettingsClient }) {
  const { t } = useI18n();
  const [retention, setRetention] = useState<Retention>({ state: 'loading' });
  const sequence = useRef(0);
  const alive = useRef(true);

  const read = useCallback(() => {
    const mine = ++sequence.current;
    const current = () => alive.current && mine === sequence.current;
    settingsClient.get().then(
      (settings) => {
        if (!current()) return;
        const days = settings.retentionDays;
        setRetention(typeof days === 'number' ? { state: 'known', days } : { state: 'failed' });
      },
      () => {
        if (current()) setRetention({ state: 'failed' });
      },
    );
  }, [settingsClient]);

  useEffect(() => {
    alive.current = true;
    read();
    let stop: (() => void) | null = null;
    settingsClient.onUpdated(read).then(
      (unlisten) => {
        if (alive.current) stop = unlisten;
        else unlisten();
      },
      () => {},
    );
    return () => {
      alive.current = false;
      stop?.();
    };
  }, [read, settingsClient]);

  let text: string;
  if (retention.state === 'loading') text = t('common.loading');
  else if (retention.state === 'failed') text = t('history.retentionUnavailable');
  else if (retention.days === 0) text = t('history.retentionForever');
  else text = t('history.retentionDays', { count: retention.days });

  return (
    <p className="history-retention">
      <span>{text}</span>
      {retention.state === 'failed' ? (
        <button type="button" className="vl-btn vl-btn--sm vl-btn--secondary" aria-label={`${t('history.retry')}: ${t('settings.historyRetention')}`} onClick={read}>
          {t('history.retry')}
        </button>
      ) : null}
    </p>
  );
}
