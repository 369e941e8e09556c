import type { AnnotationDocument } from './types';

// Shared by every document of the page session, so ids from a counter never repeat.
let counter = 0;

/** A fresh annotation id: a random UUID, or "annotation-N" where the platform has no UUIDs. */
export function newAnnotationId(doc?: Pick<AnnotationDocument, 'annotations'>, random = globalThis.crypto): string {
  if (typeof random?.randomUUID === 'function') return random.randomUUID();
  const used = new Set(doc?.annotations.map((a) => a.id));
  let id: string;
  do {
    counter += 1;
    id = `annotation-${counter}`;
  } while (used.has(id));
  return id;
}
