// The five message catalogs of the web interface.
//
// Shape: each catalog is a plain, flat, read-only object from a dotted message
// key ('route.loadFailed') to its text, in a TypeScript module of its own with no
// run-time imports. Texts hold only `{name}` placeholders; there are no plural
// forms, nesting or formatting directives, so a lookup is one property read and a
// catalog module is nothing but data. A count-dependent text is a pair of keys,
// singular and plural, and the view picks one.
//
// TypeScript rather than JSON because `Catalog` then makes the compiler refuse a
// translated catalog that lacks an English key or has one of its own, and every
// view's key is checked against `MessageKey` where it is written.
//
// English (`en.ts`) belongs in the shared I18n module, which imports it directly.
// The other four are loaded on demand, each by a dynamic `import()` of its own
// file, so each stays a separate chunk fetched only by a page that uses that
// language. This index imports all five at once: it is for tests and tools, and
// must not be imported by view code.
export { englishMessages, type Catalog, type MessageKey } from './en';
export { simplifiedChineseMessages } from './zh-CN';
export { japaneseMessages } from './ja';
export { frenchMessages } from './fr';
export { spanishMessages } from './es';
