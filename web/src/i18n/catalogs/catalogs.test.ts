import { describe, expect, it } from 'vitest';
import {
  englishMessages,
  frenchMessages,
  japaneseMessages,
  simplifiedChineseMessages,
  spanishMessages,
} from './index';
import { fixedEnglishTexts } from './testdata/fixedEnglishTexts';
import { messageKeys } from './testdata/messageKeys';
import { placeholderNames } from './testdata/placeholderNames';

type AnyCatalog = Readonly<Record<string, string>>;

const translated: [string, AnyCatalog][] = [
  ['zh-CN', simplifiedChineseMessages],
  ['ja', japaneseMessages],
  ['fr', frenchMessages],
  ['es', spanishMessages],
];
const all: [string, AnyCatalog][] = [['en', englishMessages], ...translated];

// Same grammar as the lookup's substitution: one ASCII letter, then letters or digits.
const placeholder = /\{([A-Za-z][A-Za-z0-9]*)\}/g;

function placeholdersOf(text: string): string[] {
  return [...new Set(Array.from(text.matchAll(placeholder), (m) => m[1] ?? ''))].sort();
}

function countBy<T>(items: readonly T[], keyOf: (item: T) => string): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const item of items) {
    const key = keyOf(item);
    counts[key] = (counts[key] ?? 0) + 1;
  }
  return counts;
}

describe('the key list', () => {
  it('has 1,104 distinct keys in the documented namespaces and depths', () => {
    expect(new Set(messageKeys).size).toBe(1104);
    expect(countBy(messageKeys, (k) => String(k.split('.').length))).toEqual({ 2: 893, 3: 196, 4: 15 });
    expect(countBy(messageKeys, (k) => k.split('.')[0] ?? '')).toEqual({
      annotation: 144,
      capture: 97,
      common: 2,
      compact: 9,
      coordinator: 58,
      delivery: 16,
      dialog: 16,
      editor: 195,
      error: 1,
      hdr: 15,
      history: 93,
      ocr: 42,
      recording: 193,
      recovery: 13,
      route: 6,
      settings: 184,
      support: 4,
      video: 16,
    });
  });

  it('uses a lower-case namespace and camel-case segments, the language tag excepted', () => {
    const malformed = messageKeys.filter(
      (k) => !/^[a-z]+(\.[a-z][A-Za-z0-9]*){1,3}$/.test(k) && k !== 'ocr.language.zh-Hans',
    );
    expect(malformed).toEqual([]);
  });
});

describe.each(all)('the %s catalog', (_language, catalog) => {
  it('holds exactly the key list', () => {
    expect(Object.keys(catalog).sort()).toEqual([...messageKeys].sort());
  });

  it('has only non-empty, single-line texts without surrounding blanks', () => {
    const bad = Object.entries(catalog).filter(
      ([, text]) => text.length === 0 || /[\r\n\u2028\u2029]/.test(text) || text.trim() !== text,
    );
    expect(bad).toEqual([]);
  });

  it('uses exactly the placeholder names each view fills in', () => {
    const wrong = messageKeys
      .filter((k) => placeholdersOf(catalog[k] ?? '').join() !== (placeholderNames[k] ?? []).join())
      .map((k) => [k, catalog[k]]);
    expect(wrong).toEqual([]);
  });

  it('has no brace outside a well-formed placeholder', () => {
    // A mistyped placeholder ('{ count }', '{count') would show raw in the interface.
    const stray = Object.entries(catalog).filter(([, text]) => /[{}]/.test(text.replace(placeholder, '')));
    expect(stray).toEqual([]);
  });
});

describe.each(translated)('the %s catalog', (_language, catalog) => {
  it('keeps the product name Velmora untranslated', () => {
    const lost = messageKeys.filter(
      (k) => (englishMessages as AnyCatalog)[k]?.includes('Velmora') && !catalog[k]?.includes('Velmora'),
    );
    expect(lost).toEqual([]);
  });
});

describe('the English catalog', () => {
  it('keeps the fixed wording', () => {
    const en: AnyCatalog = englishMessages;
    const changed = Object.entries(fixedEnglishTexts)
      .filter(([key, text]) => en[key] !== text)
      .map(([key, text]) => ({ key, expected: text, actual: en[key] }));
    expect(changed).toEqual([]);
  });

  it('writes work in progress with the ellipsis character', () => {
    // '...' is kept only where the fixed wording uses it.
    const dots = Object.entries(englishMessages).filter(
      ([key, text]) => text.includes('...') && fixedEnglishTexts[key] !== text,
    );
    expect(dots).toEqual([]);
  });
});
