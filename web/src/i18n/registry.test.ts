import type { Catalog, MessageKey } from './catalog';
import { englishMessages } from './catalog';
import { createCatalogRegistry, ensureCatalog, substitute, translate, type CatalogLoader } from './registry';

// A tiny catalog for the lookup rules; texts are chosen to show each rule.
const testCatalog = {
  ...Object.fromEntries(Object.keys(englishMessages).map((key) => [key, `fr:${key}`])),
  'common.cancel': 'Annuler',
  'settings.version': 'Version {version} ({version})',
} as Catalog;

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('substitute', () => {
  it.each([
    ['Version {version}', { version: '1.3.19' }, 'Version 1.3.19'],
    ['Version {version}', {}, 'Version {version}'],
    ['{a}{a} {b}', { a: 1.5, b: 3 }, '1.51.5 3'],
    ['Select {title}', { title: '{count}', count: 7 }, 'Select {count}'],
    ['{duration} · {count} recoverable segments', { count: 2 }, '{duration} · 2 recoverable segments'],
    ['{Count} {count}', { count: 2 }, '{Count} 2'],
    ['{1a} {a-b} { } {}', { '1a': 'x', 'a-b': 'y' }, '{1a} {a-b} { } {}'],
    ['{toString} {constructor}', {}, '{toString} {constructor}'],
  ])('%s with %j gives %s', (text, values, expected) => {
    expect(substitute(text, values)).toBe(expected);
  });

  it('ignores values the record only inherits', () => {
    const values = Object.create({ version: 'inherited' }) as Record<string, string>;
    expect(substitute('Version {version}', values)).toBe('Version {version}');
  });
});

describe('translate', () => {
  it.each<[string, MessageKey, Record<string, string> | null | undefined, string]>([
    ['en', 'common.cancel', undefined, 'Cancel'],
    ['en', 'settings.version', undefined, 'Version {version}'],
    ['en', 'settings.version', null, 'Version {version}'],
    ['en', 'settings.version', { version: '1.3.19' }, 'Version 1.3.19'],
    ['en', 'settings.version', { other: 'x' }, 'Version {version}'],
    ['de', 'common.cancel', undefined, 'Cancel'],
    ['fr', 'common.cancel', undefined, 'Cancel'],
  ])('%s %s %j gives %s', (code, key, values, expected) => {
    expect(translate(code, key, values)).toBe(expected);
  });

  it('answers nothing for a key the catalog lacks', () => {
    expect(translate('en', 'no.such' as MessageKey)).toBe('');
    expect(translate('en', 'no.such' as MessageKey, { a: 1 })).toBe('');
  });
});

describe('catalog registry', () => {
  function registryWith(loaders: Record<string, CatalogLoader>) {
    return createCatalogRegistry(englishMessages, loaders);
  }

  it('falls back to English by whole catalog until the language is registered', async () => {
    const registry = registryWith({ fr: () => Promise.resolve(testCatalog) });
    expect(registry.translate('fr', 'common.cancel')).toBe('Cancel');
    await registry.ensureCatalog('fr');
    expect(registry.hasCatalog('fr')).toBe(true);
    expect(registry.translate('fr', 'common.cancel')).toBe('Annuler');
    expect(registry.translate('fr', 'settings.version', { version: 2 })).toBe('Version 2 (2)');
    // A registered catalog without a key does not borrow the English text.
    registry.registerCatalog('fr', {} as Catalog);
    expect(registry.translate('fr', 'common.cancel')).toBe('');
  });

  it('shares one load between concurrent calls and registers once it arrives', async () => {
    const module = deferred<Catalog>();
    const loader = vi.fn(() => module.promise);
    const registry = registryWith({ ja: loader });

    const first = registry.ensureCatalog('ja');
    const second = registry.ensureCatalog('ja');
    expect(second).toBe(first);
    expect(loader).toHaveBeenCalledTimes(1);
    expect(registry.hasCatalog('ja')).toBe(false);

    module.resolve(testCatalog);
    await Promise.all([first, second]);
    expect(registry.hasCatalog('ja')).toBe(true);
    await registry.ensureCatalog('ja');
    expect(loader).toHaveBeenCalledTimes(1);
  });

  it('starts a fresh load after a failed one', async () => {
    const failure = new Error('offline');
    const loader = vi.fn<CatalogLoader>().mockRejectedValueOnce(failure).mockResolvedValueOnce(testCatalog);
    const registry = registryWith({ es: loader });

    await expect(registry.ensureCatalog('es')).rejects.toBe(failure);
    expect(registry.hasCatalog('es')).toBe(false);
    expect(registry.translate('es', 'common.cancel')).toBe('Cancel');

    await registry.ensureCatalog('es');
    expect(loader).toHaveBeenCalledTimes(2);
    expect(registry.translate('es', 'common.cancel')).toBe('Annuler');
  });

  it('loads nothing for English and refuses a language without a loader', async () => {
    const loader = vi.fn<CatalogLoader>();
    const registry = registryWith({ fr: loader });
    await expect(registry.ensureCatalog('en')).resolves.toBeUndefined();
    await expect(registry.ensureCatalog('de')).rejects.toThrow('de');
    await expect(registry.ensureCatalog('toString')).rejects.toThrow('toString');
    expect(loader).not.toHaveBeenCalled();
  });
});

describe('shipped catalogs', () => {
  it.each(['zh-CN', 'ja', 'fr', 'es'])('%s loads with exactly the English keys and placeholders', async (code) => {
    await ensureCatalog(code);
    const placeholders = (text: string) => [...text.matchAll(/\{([A-Za-z][A-Za-z0-9]*)\}/g)].map((m) => m[1]).sort();
    for (const key of Object.keys(englishMessages) as MessageKey[]) {
      const text = translate(code, key);
      expect(text, key).not.toBe('');
      expect(placeholders(text), key).toEqual(placeholders(englishMessages[key]));
    }
    expect(translate(code, 'error.unexpectedLocal')).toContain('Velmora');
  });
});
