import { englishMessages, type Catalog, type MessageKey, type MessageValues } from './catalog';

export type CatalogLoader = () => Promise<Catalog>;

// One module per language so that a page fetches only the catalog it shows.
export const catalogLoaders: Readonly<Record<string, CatalogLoader>> = {
  'zh-CN': () => import('./catalogs/zh-CN').then((module) => module.simplifiedChineseMessages),
  ja: () => import('./catalogs/ja').then((module) => module.japaneseMessages),
  fr: () => import('./catalogs/fr').then((module) => module.frenchMessages),
  es: () => import('./catalogs/es').then((module) => module.spanishMessages),
};

const PLACEHOLDER = /\{([A-Za-z][A-Za-z0-9]*)\}/g;

/**
 * Fills `{name}` placeholders in one left-to-right pass. Names missing from
 * `values` stay as written so a gap shows in the interface; inserted values are
 * never scanned again.
 */
export function substitute(text: string, values: MessageValues): string {
  return text.replace(PLACEHOLDER, (placeholder, name: string) =>
    Object.hasOwn(values, name) ? String(values[name]) : placeholder,
  );
}

export type CatalogRegistry = {
  registerCatalog(code: string, catalog: Catalog): void;
  hasCatalog(code: string): boolean;
  translate(code: string, key: MessageKey, values?: MessageValues | null): string;
  ensureCatalog(code: string): Promise<void>;
};

/** A registry of its own; the page uses the one below, tests build fresh ones. */
export function createCatalogRegistry(
  english: Catalog,
  loaders: Readonly<Record<string, CatalogLoader>>,
): CatalogRegistry {
  const registered = new Map<string, Catalog>();
  const inFlight = new Map<string, Promise<void>>();

  const registerCatalog = (code: string, catalog: Catalog) => {
    registered.set(code, catalog);
  };
  const hasCatalog = (code: string) => code === 'en' || registered.has(code);

  // A registered catalog answers every key itself: a text it lacks is not
  // filled in from English, so a half-translated page never mixes languages.
  const translate = (code: string, key: MessageKey, values?: MessageValues | null) => {
    const catalog = registered.get(code) ?? english;
    const text = Object.hasOwn(catalog, key) ? catalog[key] : '';
    return values == null ? text : substitute(text, values);
  };

  const ensureCatalog = (code: string): Promise<void> => {
    if (hasCatalog(code)) return Promise.resolve();
    const pending = inFlight.get(code);
    if (pending) return pending;
    const loader = Object.hasOwn(loaders, code) ? loaders[code] : undefined;
    if (!loader) return Promise.reject(new Error(`No message catalog for language "${code}".`));
    const load = loader().then(
      (catalog) => registerCatalog(code, catalog),
      (error: unknown) => {
        inFlight.delete(code);
        throw error;
      },
    );
    inFlight.set(code, load);
    return load;
  };

  return { registerCatalog, hasCatalog, translate, ensureCatalog };
}

const pageRegistry = createCatalogRegistry(englishMessages, catalogLoaders);

export const { registerCatalog, hasCatalog, translate, ensureCatalog } = pageRegistry;
