// Texts for code outside the view tree (dialog titles, error records), in the
// language the boot flow last wrote onto the document.
import { isInterfaceLanguage, resolveLanguage, translate, type InterfaceLanguage, type MessageKey, type MessageValues } from '../i18n';

export function currentLanguage(): InterfaceLanguage {
  const lang = document.documentElement.getAttribute('lang');
  return isInterfaceLanguage(lang) ? lang : resolveLanguage('system');
}

export function translateCurrent(key: MessageKey, values?: MessageValues | null): string {
  return translate(currentLanguage(), key, values);
}
