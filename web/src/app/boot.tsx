import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { ensureCatalog } from '../i18n';
import { applyAppearance } from './appearance';
import { readWindowBootstrap } from './bootstrap';
import { RouteErrorBoundary } from './RouteErrorBoundary';
import { RouteHost } from './RouteHost';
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

  createRoot(root).render(
    <StrictMode>
      <SettingsProvider bootstrapLanguage={language}>
        <RouteErrorBoundary>
          <RouteHost />
        </RouteErrorBoundary>
      </SettingsProvider>
    </StrictMode>,
  );
}
