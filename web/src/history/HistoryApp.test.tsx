import { act, fireEvent, render, screen, within } from '@testing-library/react';
import HistoryApp from './HistoryApp';
import type { HistoryClient } from './historyClient';
import { historyItem, recordingItem } from './testing';
import type { HistoryItem, HistoryPage, HistoryQuery } from '../shared/historyRecords';

type Deferred<T> = { promise: Promise<T>; resolve: (value: T) => void; reject: (error: unknown) => void };

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

const failure = { code: 'historyUnavailable', message: 'no', recoverable: true };

/** A client whose page requests stay pending until the test answers them; other calls answer null. */
function fakeClient(overrides: Partial<Record<keyof HistoryClient, (...args: never[]) => unknown>> = {}) {
  const queries: { query: HistoryQuery; answer: Deferred<HistoryPage> }[] = [];
  const updated: (() => void)[] = [];
  const calls: [string, unknown[]][] = [];
  const record =
    (name: string, fn: (...args: never[]) => unknown = () => Promise.resolve(null)) =>
    (...args: unknown[]) => {
      calls.push([name, args]);
      return (fn as (...a: unknown[]) => unknown)(...args);
    };
  const client = {
    query: (query: HistoryQuery) => {
      const answer = deferred<HistoryPage>();
      queries.push({ query, answer });
      return answer.promise;
    },
    onUpdated: (handler: () => void) => {
      updated.push(handler);
      return Promise.resolve(() => {});
    },
    assetUrl: (path: string) => `asset://localhost/${encodeURIComponent(path)}`,
  } as Record<string, unknown>;
  for (const name of ['get', 'ensureThumbnail', 'rename', 'setFavorite', 'copy', 'open', 'reveal', 'reedit', 'drag', 'dragMany', 'quickLook', 'finderMetadata', 'updateFinderMetadata', 'prepareScreenshotEdit', 'delete', 'deleteMany']) {
    client[name] = record(name, overrides[name as keyof HistoryClient]);
  }
  return { client: client as unknown as HistoryClient, queries, updated, calls, callsOf: (name: string) => calls.filter(([n]) => n === name).map(([, args]) => args) };
}

const settings = { get: () => Promise.resolve({ theme: 'dark' as const, language: 'en' as const, retentionDays: 30 }), onUpdated: () => Promise.resolve(() => {}) };

const page = (items: HistoryItem[], more = false): HistoryPage => ({
  items,
  nextCursor: more ? { createdAtMs: items[items.length - 1]!.createdAtMs, id: items[items.length - 1]!.id } : null,
  hasAnyItems: true,
});

const settle = () =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });

const wait = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

async function show(fake: ReturnType<typeof fakeClient>, props: Partial<Parameters<typeof HistoryApp>[0]> = {}) {
  render(<HistoryApp client={fake.client} settingsClient={settings} closeWindow={() => Promise.resolve()} {...props} />);
  await wait(180);
}

/** Shows the full window with `items` as the only page. */
async function showWith(items: HistoryItem[], fake = fakeClient()) {
  await show(fake);
  fake.queries[0]!.answer.resolve(page(items));
  await settle();
  return fake;
}

const cards = () => screen.queryAllByRole('listitem');

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2026, 5, 1, 12, 0));
});

afterEach(() => {
  vi.useRealTimers();
});

describe('loading pages', () => {
  it('asks for the first page 180 ms after opening, then appends a page per Load more until no cursor is left', async () => {
    const all = Array.from({ length: 5 }, () => historyItem());
    const fake = fakeClient();
    render(<HistoryApp client={fake.client} settingsClient={settings} />);
    await wait(179);
    expect(fake.queries).toHaveLength(0);
    await wait(1);
    expect(fake.queries).toHaveLength(1);
    const counts: number[] = [];
    for (const [index, slice] of [all.slice(0, 2), all.slice(2, 4), all.slice(4)].entries()) {
      fake.queries[index]!.answer.resolve(page(slice, index < 2));
      await settle();
      counts.push(cards().length);
      const more = screen.queryByRole('button', { name: 'Load more' });
      if (index < 2) fireEvent.click(more!);
      else expect(more).toBeNull();
    }
    expect(counts).toEqual([2, 4, 5]);
    expect(fake.queries.map((q) => q.query.after)).toEqual([null, { createdAtMs: all[1]!.createdAtMs, id: all[1]!.id }, { createdAtMs: all[3]!.createdAtMs, id: all[3]!.id }]);
  });

  it('sends three quick keystrokes as one search, and drops the answer of an older request', async () => {
    const fake = fakeClient();
    await show(fake, { quick: true });
    const search = screen.getByRole('searchbox', { name: 'Search history' });
    for (const text of ['a', 'ab', 'abc']) {
      fireEvent.change(search, { target: { value: text } });
      await wait(100);
    }
    expect(fake.queries).toHaveLength(1);
    await wait(80);
    expect(fake.queries.map((q) => q.query.search)).toEqual([null, 'abc']);
    const wanted = historyItem({ title: 'abc wanted' });
    fake.queries[1]!.answer.resolve(page([wanted]));
    await settle();
    fake.queries[0]!.answer.resolve(page([historyItem({ title: 'stale' })]));
    await settle();
    expect(screen.getAllByRole('row').map((row) => row.id)).toEqual([`quick-history-${wanted.id}`]);
  });

  it('voids a page already asked for as soon as a filter changes', async () => {
    const first = historyItem();
    const fake = fakeClient();
    await show(fake);
    fake.queries[0]!.answer.resolve(page([first], true));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Load more' }));
    fireEvent.click(screen.getByRole('radio', { name: 'Recordings' }));
    fake.queries[1]!.answer.resolve(page([historyItem({ title: 'late page' })]));
    await settle();
    expect(screen.queryByRole('article', { name: 'late page' })).toBeNull();
    await wait(180);
    expect(fake.queries.map((q) => q.query.kind)).toEqual([null, null, 'recording']);
  });

  it('reloads on history-updated, on focus and on Control+R, which the page itself never gets', async () => {
    const fake = await showWith([historyItem()]);
    act(() => fake.updated.forEach((handler) => handler()));
    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    const event = new KeyboardEvent('keydown', { key: 'r', ctrlKey: true, bubbles: true, cancelable: true });
    act(() => {
      screen.getByRole('main').dispatchEvent(event);
    });
    expect(event.defaultPrevented).toBe(true);
    expect(fake.queries).toHaveLength(4);
  });

  it('asks for the last 7 days from now', async () => {
    const fake = await showWith([historyItem()]);
    fireEvent.change(screen.getByRole('combobox', { name: 'Date range' }), { target: { value: '7d' } });
    await wait(180);
    expect(fake.queries[1]!.query.createdFromMs).toBe(Date.now() - 604_800_000);
  });

  it('shows the load error with a retry; a failed reload empties the list', async () => {
    const fake = await showWith([historyItem()]);
    act(() => fake.updated[0]!());
    fake.queries[1]!.answer.reject(failure);
    await settle();
    expect(screen.getByRole('alert').textContent).toContain('Local history could not be loaded.');
    expect(cards()).toHaveLength(0);
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(fake.queries).toHaveLength(3);
  });

  it('shows the empty panel without filters, and the no-match panel with them', async () => {
    const fake = fakeClient();
    await show(fake);
    fake.queries[0]!.answer.resolve({ items: [], nextCursor: null, hasAnyItems: false });
    await settle();
    expect(screen.getByRole('heading', { name: 'No captures yet' })).toBeTruthy();
    expect(screen.queryByRole('searchbox')).toBeNull();
    act(() => fake.updated[0]!());
    fake.queries[1]!.answer.resolve({ items: [], nextCursor: null, hasAnyItems: true });
    await settle();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'zzz' } });
    await wait(180);
    fake.queries[2]!.answer.resolve({ items: [], nextCursor: null, hasAnyItems: true });
    await settle();
    expect(screen.getByRole('heading', { name: 'No matching captures' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Clear filters' }));
    await wait(180);
    expect(fake.queries[3]!.query.search).toBeNull();
  });
});

describe('thumbnails', () => {
  it('asks once per fresh load while the window is active, and not in the background', async () => {
    const video = recordingItem();
    const fake = fakeClient({ ensureThumbnail: () => Promise.reject(failure) });
    await show(fake);
    act(() => {
      window.dispatchEvent(new Event('blur'));
    });
    fake.queries[0]!.answer.resolve(page([historyItem(), video]));
    await settle();
    expect(fake.callsOf('ensureThumbnail')).toEqual([]);

    vi.spyOn(document, 'hasFocus').mockReturnValue(true);
    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    await settle();
    expect(fake.callsOf('ensureThumbnail')).toEqual([[video.id]]);
    // The focus reload is a fresh load: the failed item gets one more try.
    fake.queries[1]!.answer.resolve(page([historyItem(), video]));
    await settle();
    expect(fake.callsOf('ensureThumbnail')).toEqual([[video.id], [video.id]]);
    act(() => fake.updated[0]!());
    fake.queries[2]!.answer.resolve(page([video]));
    await settle();
    expect(fake.callsOf('ensureThumbnail')).toHaveLength(3);
  });

  it('gives an exported screenshot a thumbnail, and a picture that does not load its placeholder', async () => {
    vi.spyOn(document, 'hasFocus').mockReturnValue(true);
    const exported = historyItem({ managed: false, mediaPath: '/home/u/Pictures/exported.png' });
    const thumbnail = deferred<HistoryItem>();
    const fake = fakeClient({ ensureThumbnail: () => thumbnail.promise });
    await showWith([exported], fake);
    const preview = () => within(screen.getByRole('article', { name: exported.title })).getByRole('button', { name: `Preview or drag ${exported.title}` });
    expect(fake.callsOf('ensureThumbnail')).toEqual([[exported.id]]);
    // The exported file itself is outside what the page may load: never asked for.
    expect(preview().querySelector('img')).toBeNull();
    expect(preview().textContent).toBe('Screenshot');

    thumbnail.resolve({ ...exported, thumbnailPath: '/lib/thumbnails/t.jpg' });
    await settle();
    const image = preview().querySelector('img')!;
    expect(image.getAttribute('src')).toBe(`asset://localhost/${encodeURIComponent('/lib/thumbnails/t.jpg')}`);
    fireEvent.error(image);
    expect(preview().querySelector('img')).toBeNull();
    expect(preview().textContent).toBe('Screenshot');
  });
});

describe('items', () => {
  it('a missing item offers only removal, which still deletes its managed files', async () => {
    const missing = historyItem({ missing: true, managed: true });
    const fake = await showWith([missing]);
    const card = screen.getByRole('article', { name: missing.title });
    expect(within(card).getAllByRole('button').map((b) => b.textContent)).toEqual(['File missing', '', 'Remove from history']);
    expect(within(card).getByRole('button', { name: `Preview or drag ${missing.title}` }).hasAttribute('disabled')).toBe(true);
    fireEvent.click(within(card).getByRole('button', { name: 'Remove from history' }));
    const dialog = screen.getByRole('dialog', { name: 'Delete history item' });
    expect(within(dialog).getByText('The local file is already missing. This removes only the unavailable history entry.')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Remove from history' }));
    await settle();
    expect(fake.callsOf('delete')).toEqual([[missing.id, true]]);
    expect(cards()).toHaveLength(0);
  });

  it('a batch delete with one failure keeps that item listed and selected', async () => {
    const items = [historyItem(), historyItem(), historyItem(), historyItem()];
    const failed = items[1]!.id;
    const fake = fakeClient({
      deleteMany: () => Promise.resolve({ deletedIds: items.filter((i) => i.id !== failed).map((i) => i.id), failedIds: [failed] }),
    });
    await showWith(items, fake);
    fireEvent.click(screen.getByRole('button', { name: 'Select' }));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select all shown' }));
    fireEvent.click(screen.getByRole('button', { name: 'Delete selected' }));
    fireEvent.click(screen.getByRole('button', { name: 'Delete selected (4)' }));
    await settle();
    expect(fake.callsOf('deleteMany')).toEqual([[items.map((i) => ({ id: i.id, deleteFile: true }))]]);
    expect(screen.getByRole('alert').textContent).toContain('Deleted 3 items. 1 items could not be deleted and remain selected.');
    expect(cards()).toHaveLength(1);
    expect((screen.getByRole('checkbox', { name: `Select ${items[1]!.title}` }) as HTMLInputElement).checked).toBe(true);
  });

  it('runs one action at a time and names a copied screenshot', async () => {
    const copy = deferred<null>();
    const item = historyItem();
    const fake = fakeClient({ copy: () => copy.promise });
    await showWith([item], fake);
    const card = screen.getByRole('article', { name: item.title });
    fireEvent.click(within(card).getByRole('button', { name: 'Copy' }));
    fireEvent.click(within(card).getByRole('button', { name: 'Re-edit' }));
    await settle();
    expect(screen.getByText('Working…')).toBeTruthy();
    copy.resolve(null);
    await settle();
    expect(fake.calls.map(([name]) => name)).toEqual(['copy']);
    expect(screen.getByText('Copied')).toBeTruthy();
  });
});

describe('action errors', () => {
  it.each([
    ['no application for the file', 'No application is set to open PNG images.', 'No application is set to open PNG images.'],
    ['no file manager', 'No file manager is installed.', 'No file manager is installed.'],
    ['any other failure', 'The history file action could not be completed.', 'The local history action could not be completed.'],
  ])('%s', async (_name, message, shown) => {
    const item = historyItem();
    const fake = fakeClient({ reveal: () => Promise.reject({ code: 'historyUnavailable', message, recoverable: true }) });
    await showWith([item], fake);
    const card = screen.getByRole('article', { name: item.title });
    fireEvent.click(within(card).getByRole('button', { name: `More actions for ${item.title}` }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Show in file manager' }));
    await settle();
    expect(screen.getByRole('alert').textContent).toContain(shown);
  });
});

describe('dialogs', () => {
  it('renames with the trimmed text and refuses invalid names', async () => {
    const item = historyItem();
    const fake = fakeClient({ rename: (_id: never, title: never) => Promise.resolve({ ...item, title }) });
    await showWith([item], fake);
    fireEvent.click(screen.getByRole('button', { name: `More actions for ${item.title}` }));
    await settle();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Rename' }));
    await settle();
    const field = screen.getByRole('textbox', { name: 'Name' });
    const save = screen.getByRole('button', { name: 'Save' });
    for (const [text, valid] of [['x'.repeat(241), false], ['a\tb', false], ['  Trip  ', true]] as const) {
      fireEvent.change(field, { target: { value: text } });
      await settle();
      expect(save.hasAttribute('disabled')).toBe(!valid);
      expect(screen.queryByText('Enter 1–240 characters without control characters.') !== null).toBe(!valid);
    }
    fireEvent.click(save);
    await settle();
    expect(fake.callsOf('rename')).toEqual([[item.id, 'Trip']]);
    expect(screen.getByRole('article', { name: 'Trip' })).toBeTruthy();
  });

  it('refuses a control character in the comment before the file action sees it', async () => {
    const item = historyItem();
    const fake = fakeClient({ finderMetadata: () => Promise.resolve({ schemaVersion: 1, tags: ['a', 'b'], comment: '' }) });
    await showWith([item], fake);
    fireEvent.click(screen.getByRole('button', { name: `More actions for ${item.title}` }));
    await settle();
    fireEvent.click(screen.getByRole('menuitem', { name: 'File tags & comments' }));
    await settle();
    expect((screen.getByRole('textbox', { name: 'Tags (one per line)' }) as HTMLTextAreaElement).value).toBe('a\nb');
    fireEvent.change(screen.getByRole('textbox', { name: 'Comment' }), { target: { value: 'one\u0007two' } });
    await settle();
    expect(screen.getByText('Use up to 16 tags of 64 characters and a comment of 2,048 characters.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Save' }).hasAttribute('disabled')).toBe(true);
    fireEvent.change(screen.getByRole('textbox', { name: 'Comment' }), { target: { value: 'one\ntwo' } });
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await settle();
    expect(fake.callsOf('updateFinderMetadata')).toEqual([[item.id, { schemaVersion: 1, tags: ['a', 'b'], comment: 'one\ntwo' }]]);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
