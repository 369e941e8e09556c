export { englishMessages, type Catalog, type MessageKey, type MessageValues } from './catalog';
export {
  INTERFACE_LANGUAGES,
  isInterfaceLanguage,
  isLanguageSetting,
  resolveLanguage,
  type InterfaceLanguage,
  type LanguageSetting,
} from './languages';
export { catalogLoaders, ensureCatalog, hasCatalog, registerCatalog, substitute, translate } from './registry';
export { I18nContext, I18nProvider, useCatalogReady, useI18n, type I18nValue, type Translate } from './I18n';
