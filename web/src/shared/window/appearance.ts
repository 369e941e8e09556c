import { resolveLanguage, type InterfaceLanguage, type LanguageSetting } from '../../i18n';
import type { Theme } from '../types';

/**
 * Writes the theme word and the resolved language onto the root element. The
 * style sheet switches palettes on `data-theme` alone, so nothing re-renders.
 */
export function applyAppearance(
  appearance: { theme: Theme; language: LanguageSetting },
  root: HTMLElement = document.documentElement,
): InterfaceLanguage {
  const language = resolveLanguage(appearance.language);
  root.setAttribute('data-theme', appearance.theme);
  root.setAttribute('lang', language);
  return language;
}

/** Whether the page currently paints its dark palette, as the native side needs to know. */
export function pageIsDark(root: HTMLElement = document.documentElement): boolean {
  const theme = root.getAttribute('data-theme');
  if (theme === 'dark') return true;
  if (theme !== 'system') return false;
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-color-scheme: dark)').matches;
}
