import { newHistory, pushHistory, redoHistory, replacePresent, undoHistory, type HistoryEntry } from './history';
import { documentWith } from '../testing/fixtures';

const entry = (n: number): HistoryEntry => ({ document: documentWith([]), sourceUrl: `file:///${n}.png` });

describe('edit history', () => {
  it('after 101 pushes exactly 100 undos are possible, and redo walks back', () => {
    let h = newHistory(entry(0));
    for (let i = 1; i <= 101; i += 1) h = pushHistory(h, entry(i));
    let undos = 0;
    for (let next = undoHistory(h); next !== h; next = undoHistory(h)) {
      h = next;
      undos += 1;
    }
    expect(undos).toBe(100);
    expect(h.present.sourceUrl).toBe('file:///1.png');
    expect(redoHistory(h).present.sourceUrl).toBe('file:///2.png');
  });

  it('undo and redo at the ends return the same history; push after undo empties the future; pushing the present is a no-op', () => {
    const h = newHistory(entry(0));
    expect(undoHistory(h)).toBe(h);
    expect(redoHistory(h)).toBe(h);
    expect(pushHistory(h, h.present)).toBe(h);
    const two = pushHistory(pushHistory(h, entry(1)), entry(2));
    const back = pushHistory(undoHistory(two), entry(3));
    expect(back.future).toEqual([]);
    expect(back.past.map((e) => e.sourceUrl)).toEqual(['file:///0.png', 'file:///1.png']);
  });

  it('replace present keeps the source URL and records no step', () => {
    const h = pushHistory(newHistory(entry(0)), entry(1));
    const doc = documentWith([]);
    const next = replacePresent(h, doc);
    expect(next.present).toEqual({ document: doc, sourceUrl: 'file:///1.png' });
    expect(next.past).toBe(h.past);
  });

  it.each([0, -1, 1.5, Number.NaN])('refuses maximumEntries %s', (max) => {
    expect(() => newHistory(entry(0), max)).toThrow('maximumEntries must be positive');
  });
});
