import { useEffect, useState, type ReactNode } from 'react';
import { ensureCatalog, I18nProvider, resolveLanguage, type LanguageSetting } from '../i18n';
import { settingsClient } from '../shared/clients';
import type { AppSettings } from '../shared/types';
import { applyAppearance, SettingsReadyContext } from '../shared/window';

type Outcome = { ok: true; settings: AppSettings } | { ok: false };

/**
 * Loads the settings on mount and again on each `settings-updated`, and applies
 * their theme and language. Only the newest load may change anything, and it
 * switches the language only after that language's catalog has settled, so the
 * views never render a language whose texts are still on their way.
 */
export function SettingsProvider({
  bootstrapLanguage,
  children,
}: {
  bootstrapLanguage: LanguageSetting;
  children?: ReactNode;
}) {
  const [language, setLanguage] = useState(() => resolveLanguage(bootstrapLanguage));
  const [ready, setReady] = useState(false);

  useEffect(() => {
    let mounted = true;
    let sequence = 0;
    let unlisten: (() => void) | null = null;

    const load = async () => {
      const mine = ++sequence;
      const outcome: Outcome = await settingsClient.get().then(
        (settings) => ({ ok: true, settings }),
        () => ({ ok: false }),
      );
      const catalogLanguage = outcome.ok ? resolveLanguage(outcome.settings.language) : resolveLanguage(bootstrapLanguage);
      await ensureCatalog(catalogLanguage).catch(() => {});
      if (!mounted || mine !== sequence) return;
      if (outcome.ok) setLanguage(applyAppearance(outcome.settings));
      setReady(true);
    };

    void load();
    settingsClient
      .onUpdated(() => void load())
      .then(
        (stop) => {
          if (mounted) unlisten = stop;
          else stop();
        },
        () => {
          // Without the subscription the page keeps the settings it loaded.
        },
      );

    return () => {
      mounted = false;
      unlisten?.();
    };
  }, [bootstrapLanguage]);

  return (
    <SettingsReadyContext.Provider value={ready}>
      <I18nProvider language={language}>{children}</I18nProvider>
    </SettingsReadyContext.Provider>
  );
}
