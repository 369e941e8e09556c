import { describe, expect, it } from 'vitest';
import { eventsOnOutput, markersOnOutput, outputSpans, outputToSource, sourceToOutput } from './timeMapping';
import { clip } from './testProject';

// Source 0..10 s; output: [0,2000) of a at 1×, [3000,6000) of b at 2× (1,500 ms), [8000,9000) of c at 0.5× (2,000 ms).
const spans = outputSpans([clip('a', 0, 2000), clip('b', 3000, 6000, { rate: 2 }), clip('c', 8000, 9000, { rate: 0.5 })]);

describe('output spans', () => {
  it('lays clips end to end with durations divided by their rate', () => {
    expect(spans.map((s) => [s.outputStartMs, s.outputEndMs])).toEqual([
      [0, 2000],
      [2000, 3500],
      [3500, 5500],
    ]);
  });
});

describe('output time to source time', () => {
  it.each([
    [0, { sourceMs: 0, clipId: 'a', rate: 1 }],
    [1999, { sourceMs: 1999, clipId: 'a', rate: 1 }],
    [2000, { sourceMs: 3000, clipId: 'b', rate: 2 }],
    [2750, { sourceMs: 4500, clipId: 'b', rate: 2 }],
    [3499.9, { sourceMs: 5999, clipId: 'b', rate: 2 }],
    [4500, { sourceMs: 8500, clipId: 'c', rate: 0.5 }],
    [5500, { sourceMs: 8999, clipId: 'c', rate: 0.5 }],
  ])('maps %s ms', (time, expected) => {
    expect(outputToSource(spans, time)).toEqual(expected);
  });

  it.each([-1, 5501, Number.NaN, Number.POSITIVE_INFINITY])('has no source time for %s', (time) => {
    expect(outputToSource(spans, time)).toBeUndefined();
  });

  it('has no source time in an empty project', () => {
    expect(outputToSource([], 0)).toBeUndefined();
  });
});

describe('source time to output time', () => {
  it.each([
    [0, 0],
    [4500, 2750],
    [8999, 5498],
    [2500, undefined],
    [6000, undefined],
    [9500, undefined],
  ])('maps %s ms of the source', (source, expected) => {
    expect(sourceToOutput(spans, source)).toBe(expected);
  });
});

describe('placing recorded data', () => {
  it('drops markers of trimmed-away passages and names the kind of the rest', () => {
    const markers = [
      { id: 'm1', timestampMs: 1000, kind: 'chapter', label: 'Intro' },
      { id: 'm2', timestampMs: 2500 },
      { id: 'm3', timestampMs: 5000 },
    ];
    expect(markersOnOutput(spans, markers)).toEqual([
      { id: 'm1', timeMs: 1000, kind: 'chapter', label: 'Intro' },
      { id: 'm3', timeMs: 3000, kind: 'normal', label: null },
    ]);
  });

  it('sorts events by kind onto the output timeline, keeping the last one inside its clip', () => {
    const events = [
      { kind: 'cursor', timestampMs: 500 },
      { kind: 'click', timestampMs: 2500 },
      { kind: 'click', timestampMs: 3000 },
      { kind: 'shortcut', timestampMs: 5999 },
      { kind: 'cursor', timestampMs: 8999.8 },
      { kind: 'cursor', timestampMs: 9500 },
    ];
    const placed = eventsOnOutput(spans, events);
    expect(placed.cursor.map((e) => e.outputMs)).toEqual([500, 5499]);
    expect(placed.click.map((e) => e.outputMs)).toEqual([2000]);
    expect(placed.shortcut.map((e) => e.outputMs)).toEqual([3499]);
  });
});
