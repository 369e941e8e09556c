import { useState } from 'react';
import { useI18n } from '../i18n';
import { useWindowReady } from '../shared/window';
import { reloadPage } from './reloadPage';

export function RouteLoadFailed() {
  const { t } = useI18n();
  const [reloading, setReloading] = useState(false);
  // A window that failed to load is still shown, so the person can reload it.
  useWindowReady(true);

  const reload = () => {
    if (reloading) return;
    setReloading(true);
    reloadPage();
  };

  return (
    <main className="route-error" role="alert">
      <p>{t('route.loadFailed')}</p>
      <button type="button" className="vl-btn" disabled={reloading} aria-busy={reloading} onClick={reload}>
        {t('route.retry')}
      </button>
    </main>
  );
}
