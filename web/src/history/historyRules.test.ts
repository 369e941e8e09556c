import { describe, expect, it } from 'vitest';
import { translate, type MessageKey, type MessageValues } from '../i18n';
import { applyBatchResult, deleteDialogTexts, deleteRequest } from './deletion';
import { parseTags, validMetadata, validTitle } from './dialogRules';
import { formatCreated, formatDuration, formatSize, quickDetail } from './historyFormat';
import { filtersActive, NO_FILTERS, pageQuery } from './historyQuery';
import { editChoice, nextThumbnailCandidate, pinnable, placeholderKey, previewPath, reeditable } from './itemRules';
import { draggedIds, selectAllShown, toggleSelected } from './selection';
import { historyItem, recordingItem } from './testing';

const t = (key: MessageKey, values?: MessageValues | null) => translate('en', key, values);

describe('formats', () => {
  it.each([
    [400, '1 KB'],
    [1_499, '1 KB'],
    [999_999, '1000 KB'],
    [1_000_000, '1.0 MB'],
    [9_999_999, '10.0 MB'],
    [10_000_000, '10 MB'],
    [12_345_678, '12 MB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });

  it.each([
    [0, '00:00'],
    [59_999, '00:59'],
    [65_000, '01:05'],
    [3_599_000, '59:59'],
    [3_600_000, '1:00:00'],
    [3_723_000, '1:02:03'],
  ])('%i ms last %s', (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });

  it('names today by its time and other days by their date', () => {
    const now = new Date(2026, 2, 14, 18, 30);
    expect(formatCreated(new Date(2026, 2, 14, 9, 5).getTime(), now, 'en', t)).toBe('Today 09:05 AM');
    expect(formatCreated(new Date(2026, 2, 13, 23, 59).getTime(), now, 'en', t)).toBe('Mar 13, 2026');
  });

  it('describes a quick row by its size, or as missing', () => {
    expect(quickDetail(historyItem({ widthPixels: 1440, heightPixels: 900, sizeBytes: 2_500_000 }), t)).toBe('1440 × 900 · 2.5 MB');
    expect(quickDetail(historyItem({ missing: true }), t)).toBe('File missing');
  });
});

describe('page queries', () => {
  const now = 1_800_000_000_000;

  it.each([
    ['spaces only search null', { search: '   ' }, { search: null, createdFromMs: null }],
    ['search trimmed', { search: '  abc ' }, { search: 'abc', createdFromMs: null }],
    ['one day', { range: '1d' as const }, { search: null, createdFromMs: now - 86_400_000 }],
    ['seven days', { range: '7d' as const }, { search: null, createdFromMs: now - 604_800_000 }],
    ['thirty days', { range: '30d' as const }, { search: null, createdFromMs: now - 2_592_000_000 }],
  ])('%s', (_name, filters, expected) => {
    expect(pageQuery({ ...NO_FILTERS, ...filters }, null, now)).toEqual({
      kind: null,
      favoritesOnly: false,
      createdBeforeMs: null,
      after: null,
      limit: 50,
      ...expected,
    });
  });

  it('continues after the cursor with the same filters', () => {
    const after = { createdAtMs: 5, id: 'x' };
    expect(pageQuery({ ...NO_FILTERS, kind: 'recording', favoritesOnly: true }, after, now)).toEqual({
      search: null,
      kind: 'recording',
      favoritesOnly: true,
      createdFromMs: null,
      createdBeforeMs: null,
      after,
      limit: 50,
    });
  });

  it.each([
    [{}, false],
    [{ search: ' ' }, false],
    [{ search: 'a' }, true],
    [{ kind: 'screenshot' as const }, true],
    [{ favoritesOnly: true }, true],
    [{ range: '30d' as const }, true],
  ])('filters %o are active: %s', (change, active) => {
    expect(filtersActive({ ...NO_FILTERS, ...change })).toBe(active);
  });
});

describe('deleting', () => {
  it.each([
    ['managed', { managed: true, missing: false }, true, 'This removes the history entry and its managed local file.', 'Delete local file'],
    ['managed and missing', { managed: true, missing: true }, true, 'The local file is already missing. This removes only the unavailable history entry.', 'Remove from history'],
    ['external', { managed: false, missing: false }, false, 'This removes only the history entry. The external file stays in place.', 'Remove from history'],
    ['external and missing', { managed: false, missing: true }, false, 'The local file is already missing. This removes only the unavailable history entry.', 'Remove from history'],
  ])('a single %s item', (_name, overrides, deleteFile, message, confirmLabel) => {
    const item = historyItem(overrides);
    expect(deleteRequest(item)).toEqual({ id: item.id, deleteFile });
    expect(deleteDialogTexts({ items: [item], batch: false }, t)).toEqual({
      title: 'Delete history item?',
      ariaLabel: 'Delete history item',
      message,
      confirmLabel,
    });
  });

  it('a batch names its count', () => {
    const items = [historyItem(), historyItem({ managed: false })];
    expect(deleteDialogTexts({ items, batch: true }, t)).toEqual({
      title: 'Delete selected history items?',
      ariaLabel: 'Delete selected history items',
      message: 'Delete 2 selected items? Managed local files will be deleted. External or already missing files will only be removed from history.',
      confirmLabel: 'Delete selected (2)',
    });
  });

  it('keeps the failed part of a batch listed and selected', () => {
    const listed = [historyItem(), historyItem(), historyItem(), historyItem(), historyItem()];
    const batch = listed.slice(0, 4);
    const failed = batch[2]!.id;
    const outcome = applyBatchResult(listed, batch, { deletedIds: batch.filter((i) => i.id !== failed).map((i) => i.id), failedIds: [failed] });
    expect(outcome).toEqual({ items: [listed[2], listed[4]], selected: [failed], deleted: 3, failed: 1 });
  });
});

describe('dialog checks', () => {
  it.each([
    ['  Trip  ', 'Trip'],
    ['x'.repeat(240), 'x'.repeat(240)],
    [` ${'x'.repeat(240)} `, 'x'.repeat(240)],
    ['😀'.repeat(240), '😀'.repeat(240)],
    ['x'.repeat(241), null],
    ['   ', null],
    ['a\tb', null],
    ['a\u0085b', null],
    ['a\u007fb', null],
  ])('title %j -> %j', (text, expected) => {
    expect(validTitle(text)).toBe(expected);
  });

  it('reads tags one per line, trimmed, without blanks or repeats', () => {
    expect(parseTags(' work \n\nwork\r\nhome\n  \nWork')).toEqual(['work', 'home', 'Work']);
  });

  const lines = (n: number) => Array.from({ length: n }, (_, i) => `tag${i}`).join('\n');

  it.each([
    ['16 tags', lines(16), '', true],
    ['17 tags', lines(17), '', false],
    ['17 lines, one repeated', `${lines(16)}\ntag3`, '', true],
    ['a 64-character tag', 'x'.repeat(64), '', true],
    ['a 65-character tag', 'x'.repeat(65), '', false],
    ['a tag with a tab', 'a\tb', '', false],
    ['a 2,048-character comment', '', 'c'.repeat(2048), true],
    ['a 2,049-character comment', '', 'c'.repeat(2049), false],
    ['tabs and line feeds', '', 'one\ttwo\nthree', true],
    ['a carriage return', '', 'one\r\ntwo', false],
    ['another control character', '', 'bell\u0007', false],
  ])('%s', (_name, tags, comment, valid) => {
    const metadata = validMetadata(tags, comment);
    expect(metadata !== null).toBe(valid);
    if (metadata) expect(metadata).toEqual({ schemaVersion: 1, tags: parseTags(tags), comment });
  });
});

describe('selection', () => {
  const items = Array.from({ length: 620 }, () => historyItem());

  it('selects the first 500 shown and says so when more are listed', () => {
    const all = selectAllShown(items);
    expect(all.selected).toEqual(items.slice(0, 500).map((i) => i.id));
    expect(all.limited).toBe(true);
    expect(selectAllShown(items.slice(0, 500)).limited).toBe(false);
  });

  it('refuses the 501st check but still unchecks', () => {
    const full = items.slice(0, 500).map((i) => i.id);
    expect(toggleSelected(full, items[500]!.id)).toEqual({ selected: full, limited: true });
    expect(toggleSelected(full, full[0]!).selected).toEqual(full.slice(1));
  });

  it('drags the whole selection in its order only when the item is part of it', () => {
    const [a, b, c, d] = items;
    const selected = [c!.id, a!.id, b!.id];
    expect(draggedIds(selected, a!)).toEqual(selected);
    expect(draggedIds(selected, d!)).toEqual([d!.id]);
  });
});

describe('item rules', () => {
  it.each([
    ['png screenshot', historyItem(), true, { kind: 'screenshot', format: 'png' }, true],
    ['jpeg screenshot', historyItem({ mimeType: 'image/jpeg' }), true, { kind: 'screenshot', format: 'jpeg' }, true],
    ['gif export', historyItem({ kind: 'videoExport', mimeType: 'image/gif', durationMs: 3000 }), false, null, false],
    ['missing screenshot', historyItem({ missing: true }), true, null, false],
    ['recording', recordingItem(), true, { kind: 'video', sessionId: '11111111-2222-4333-8444-555555555555' }, false],
    ['recording without project', recordingItem({ editProjectPath: null }), false, null, false],
    ['recording without session', recordingItem({ sourceSessionId: null }), false, null, false],
    ['recording of no length', recordingItem({ durationMs: 0 }), true, null, false],
    ['exported mp4', recordingItem({ kind: 'videoExport' }), true, { kind: 'video', sessionId: '11111111-2222-4333-8444-555555555555' }, false],
  ])('%s', (_name, item, canReedit, choice, canPin) => {
    expect(reeditable(item)).toBe(canReedit);
    expect(editChoice(item)).toEqual(choice);
    expect(pinnable(item)).toBe(canPin);
  });

  it('asks for thumbnails of videos and exported screenshots without one, in order, once each', () => {
    const done = recordingItem({ thumbnailPath: '/t.png' });
    const first = recordingItem();
    const exported = historyItem({ managed: false, mediaPath: '/home/u/Pictures/shot.png' });
    const second = recordingItem({ kind: 'videoExport' });
    const list = [historyItem(), done, recordingItem({ missing: true }), first, exported, second];
    expect(nextThumbnailCandidate(list, new Set())).toBe(first);
    expect(nextThumbnailCandidate(list, new Set([first.id]))).toBe(exported);
    expect(nextThumbnailCandidate(list, new Set([first.id, exported.id]))).toBe(second);
    expect(nextThumbnailCandidate(list, new Set([first.id, exported.id, second.id]))).toBeNull();
  });

  it.each([
    ['a managed screenshot shows its own file', historyItem({ mediaPath: '/lib/a.png' }), '/lib/a.png', 'history.screenshot'],
    ['an exported screenshot waits for its thumbnail', historyItem({ managed: false, mediaPath: '/home/u/a.png' }), null, 'history.screenshot'],
    ['an exported screenshot with a thumbnail shows it', historyItem({ managed: false, thumbnailPath: '/lib/t.jpg' }), '/lib/t.jpg', 'history.screenshot'],
    ['a recording waits for its thumbnail', recordingItem(), null, 'history.previewPending'],
    ['a missing file shows no picture', historyItem({ missing: true }), null, 'history.fileMissing'],
  ])('%s', (_name, item, path, placeholder) => {
    expect(previewPath(item)).toBe(path);
    expect(placeholderKey(item)).toBe(placeholder);
  });
});
