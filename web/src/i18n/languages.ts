export const INTERFACE_LANGUAGES = ['en', 'zh-CN', 'ja', 'fr', 'es'] as const;

/** A language the interface has a catalog for. */
export type InterfaceLanguage = (typeof INTERFACE_LANGUAGES)[number];

/** The `language` word of the settings and of the window bootstrap. */
export type LanguageSetting = 'system' | InterfaceLanguage;

export const LANGUAGE_SETTINGS: readonly LanguageSetting[] = ['system', ...INTERFACE_LANGUAGES];

export function isInterfaceLanguage(value: unknown): value is InterfaceLanguage {
  return typeof value === 'string' && (INTERFACE_LANGUAGES as readonly string[]).includes(value);
}

export function isLanguageSetting(value: unknown): value is LanguageSetting {
  return typeof value === 'string' && (LANGUAGE_SETTINGS as readonly string[]).includes(value);
}

function browserLanguage(): string {
  return typeof navigator !== 'undefined' && typeof navigator.language === 'string' ? navigator.language : 'en';
}

/**
 * The interface language for a language setting. "system" follows the web view's
 * preferred language by prefix; any Chinese, traditional included, gets the
 * Simplified Chinese catalog because it is the only Chinese one.
 */
export function resolveLanguage(setting: LanguageSetting, preferred: string = browserLanguage()): InterfaceLanguage {
  if (setting !== 'system') return setting;
  const tag = preferred.toLowerCase();
  if (tag.startsWith('zh')) return 'zh-CN';
  for (const code of ['ja', 'fr', 'es'] as const) {
    if (tag.startsWith(code)) return code;
  }
  return 'en';
}
