import { Suspense, useCallback, useState } from 'react';
import { useI18n } from '../i18n';
import { viewName } from './routes';
import { ViewRouter } from './ViewRouter';

function RouteLoading({ view }: { view: string }) {
  const { t } = useI18n();
  return (
    <main className="route-loading" role="status" aria-live="polite" aria-atomic="true" data-view={view}>
      {t('common.loading')}
    </main>
  );
}

/**
 * Keeps the window's query string and shows the loading panel while a view
 * module is fetched. A prewarmed window's hand-over rewrites the URL in place,
 * without a history entry, and routes from the new query.
 */
export function RouteHost() {
  const [search, setSearch] = useState(() => window.location.search);

  const activate = useCallback((route: string) => {
    window.history.replaceState(window.history.state, '', route);
    setSearch(window.location.search);
  }, []);

  return (
    <Suspense fallback={<RouteLoading view={viewName(search)} />}>
      <ViewRouter search={search} onActivate={activate} />
    </Suspense>
  );
}
