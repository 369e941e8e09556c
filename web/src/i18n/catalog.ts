import { englishMessages } from './catalogs/en';

/** Every key the interface shows; the English catalog defines the set. */
export type MessageKey = keyof typeof englishMessages;

/** A flat, read-only table from message key to text; every language holds the same keys. */
export type Catalog = Readonly<Record<MessageKey, string>>;

/** Values for the `{name}` placeholders of a text. */
export type MessageValues = Readonly<Record<string, string | number>>;

export { englishMessages };
