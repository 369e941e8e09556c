import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { ensureCatalog } from '../i18n';
import { applyAppearance, readWindowBootstrap } from '../shared/window';
import { RouteErrorBoundary } from './RouteErrorBoundary';
import { RouteHost } from './RouteHost';
import { parseRoute } from './routes';
import { loadRouteView } from './views';
import { SettingsProvider } from './SettingsProvider';

/** Boots the page: appearance first, so the first frame already has the right palette. */
export function boot(): void {
  const bootstrap = readWindowBootstrap();
  const theme = bootstrap?.theme ?? 'system';
  const language = bootstrap?.language ?? 'system';

  const resolved = applyAppearance({ theme, language });
  // Started now so the catalog arrives while the settings are still being read.
  ensureCatalog(resolved).catch(() => {});

  const root = document.getElementById('root');
  if (!root) throw new Error('velmora root element is missing');

  const render = () =>
    createRoot(root).render(
      <StrictMode>
        <SettingsProvider bootstrapLanguage={language}>
          <RouteErrorBoundary>
            <RouteHost />
          </RouteErrorBoundary>
        </SettingsProvider>
      </StrictMode>,
    );
  // The route's view module comes first, so the view renders without suspending:
  // rendered at once it would show the loading panel, and React then holds the
  // view back for its fallback throttle (300 ms) before the window can be shown.
  // A failed fetch renders all the same, for the route's error boundary.
  loadRouteView(parseRoute(window.location.search)).then(render, render);
}
