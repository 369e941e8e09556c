import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import type { MessageKey, MessageValues } from './catalog';
import type { InterfaceLanguage } from './languages';
import { ensureCatalog, hasCatalog, translate } from './registry';

export type Translate = (key: MessageKey, values?: MessageValues | null) => string;

export type I18nValue = { language: InterfaceLanguage; t: Translate };

function valueFor(language: InterfaceLanguage): I18nValue {
  return { language, t: (key, values) => translate(language, key, values) };
}

export const I18nContext = createContext<I18nValue>(valueFor('en'));

/**
 * Gives the views below it one language. The value object changes with the
 * language, and once more when that language's catalog has arrived by the
 * provider's next render, so views re-render for those and not otherwise.
 * Registering a catalog announces nothing by itself: callers switch `language`
 * only after `ensureCatalog` for it has settled.
 */
export function I18nProvider({ language, children }: { language: InterfaceLanguage; children?: ReactNode }) {
  // Without the catalog in the key, a page booted in French would keep its
  // English first render after the French catalog arrived for the same language.
  const catalogAvailable = hasCatalog(language);
  const value = useMemo(() => valueFor(language), [language, catalogAvailable]);
  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}

export function useI18n(): I18nValue {
  return useContext(I18nContext);
}

/** True once the catalog of `code` is available; starts loading it when needed. */
export function useCatalogReady(code: string): boolean {
  const [readyCode, setReadyCode] = useState(() => (hasCatalog(code) ? code : ''));

  useEffect(() => {
    if (hasCatalog(code)) {
      setReadyCode(code);
      return;
    }
    let current = true;
    ensureCatalog(code).then(
      () => {
        if (current) setReadyCode(code);
      },
      () => {
        // The page stays in English for this language; a later call retries.
      },
    );
    return () => {
      current = false;
    };
  }, [code]);

  return readyCode === code;
}
