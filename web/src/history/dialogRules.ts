// Validation of the rename and file-metadata dialogs.
import type { FinderMetadata } from '../shared/historyRecords';

export const TITLE_MAX = 240;
export const TAGS_MAX = 16;
export const TAG_MAX = 64;
export const COMMENT_MAX = 2_048;

const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;
// The native writer accepts tab and line feed in a comment, nothing else below U+0020.
const COMMENT_CONTROL = /[\u0000-\u0008\u000b-\u001f\u007f-\u009f]/;

const characters = (text: string) => [...text].length;

/** The trimmed name to send, or null when the text cannot be a title. */
export function validTitle(text: string): string | null {
  const trimmed = text.trim();
  if (trimmed === '' || characters(trimmed) > TITLE_MAX || CONTROL.test(text)) return null;
  return trimmed;
}

/** One tag per line: trimmed, empty lines dropped, the first of duplicates kept. */
export function parseTags(text: string): string[] {
  const tags: string[] = [];
  for (const line of text.split(/\r\n|\n|\r/)) {
    const tag = line.trim();
    if (tag !== '' && !tags.includes(tag)) tags.push(tag);
  }
  return tags;
}

export function joinTags(tags: readonly string[]): string {
  return tags.join('\n');
}

/** The record to save, or null when the tags or the comment break the file's limits. */
export function validMetadata(tagsText: string, comment: string): FinderMetadata | null {
  const tags = parseTags(tagsText);
  if (tags.length > TAGS_MAX) return null;
  if (tags.some((tag) => characters(tag) > TAG_MAX || CONTROL.test(tag))) return null;
  if (characters(comment) > COMMENT_MAX || COMMENT_CONTROL.test(comment)) return null;
  return { schemaVersion: 1, tags, comment };
}
