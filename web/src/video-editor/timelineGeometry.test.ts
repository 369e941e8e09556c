import { describe, expect, it } from 'vitest';
import { filmstripTiles, ThumbnailCache, thumbnailKey } from './filmstripTiles';
import { snapCandidates, snapTime } from './snapping';
import { outputSpans } from './timeMapping';
import { waveformLevels, waveformPolygon } from './waveform';
import { clip, interactionLayer, project, zoom } from './testProject';

describe('snapping', () => {
  // 60 s on 1,000 px: 9 px is 540 ms.
  const base = project({
    source: { ...project().source, durationMs: 60_000 },
    clips: [clip('a', 0, 45), clip('b', 100, 60_000)],
  });
  const geometry = { durationMs: 60_000, widthPx: 1000 };

  it('pulls a dragged edge onto the nearest clip boundary', () => {
    const candidates = snapCandidates({ project: base, markers: [], playheadMs: 0, includePlayhead: false });
    expect(snapTime(40, { ...geometry, candidates })).toBe(45);
  });

  it.each([
    ['the nearest point wins', 30_000, [29_700, 30_200], 30_200],
    ['a point beyond 9 px is ignored', 30_000, [30_541], 30_000],
    ['the first point wins a tie', 30_000, [29_800, 30_200], 29_800],
    ['an excluded point is ignored', 30_000, [30_000.4, 30_300], 30_300],
    ['the time is rounded and clamped first', 60_400.6, [], 60_000],
  ])('%s', (_case, raw, candidates, expected) => {
    expect(snapTime(raw, { ...geometry, candidates, exclude: [30_000] })).toBe(expected);
  });

  it('offers effects, markers, the cover and the playhead, but not the interaction layer', () => {
    const p = project({ overlays: [zoom('z', 1000, 2000), interactionLayer(0, 10_000)], coverFrameMs: 3000 });
    const markers = [{ id: 'm', timeMs: 4000, kind: 'normal', label: null }];
    expect(snapCandidates({ project: p, markers, playheadMs: 5000, includePlayhead: true })).toEqual([0, 10_000, 1000, 2000, 4000, 3000, 5000]);
    expect(snapCandidates({ project: p, markers, playheadMs: 5000, includePlayhead: false })).not.toContain(5000);
  });
});

describe('waveform', () => {
  it('follows clip volume and muting along the output timeline', () => {
    // Source amplitudes: first half 0.25, second half 1. Output: 1 s of the second half at volume 0.25, then 1 s of the first half fully muted.
    const p = project({
      source: { ...project().source, durationMs: 4000 },
      clips: [clip('loud', 2000, 3000, { volume: 0.25 }), clip('muted', 3000, 4000, { mutedRoles: ['system', 'microphone'] })],
    });
    const levels = waveformLevels(p, outputSpans(p.clips), [0.25, 0.25, 1, 1]);
    expect(levels).toEqual([0.5, 0.5, 0, 0]);
  });

  it('uses at most 1,024 points and draws one closed outline', () => {
    const p = project();
    expect(waveformLevels(p, outputSpans(p.clips), new Array(2048).fill(1))).toHaveLength(1024);
    expect(waveformPolygon([0, 1])).toBe('250.00,50.00 750.00,6.00 750.00,94.00 250.00,50.00');
  });
});

describe('filmstrip', () => {
  it('shows the frame at each tile centre, capped below the end', () => {
    // The second tile of a 100 px track centres beyond the end.
    const p = project({ clips: [clip('a', 0, 1000)] });
    const tiles = filmstripTiles(outputSpans(p.clips), 100, { startPx: 0, endPx: 100 });
    expect(tiles.map((t) => [t.leftPx, t.sourceMs])).toEqual([
      [0, 480],
      [96, 999],
    ]);
  });

  it('makes only the visible tiles and two more on each side', () => {
    const p = project();
    const tiles = filmstripTiles(outputSpans(p.clips), 9600, { startPx: 960, endPx: 1920 });
    expect(tiles.map((t) => t.index)).toEqual([8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21]);
  });

  it('keeps the most recently used thumbnails', () => {
    const cache = new ThumbnailCache(2);
    cache.set('a', '1');
    cache.set('b', '2');
    cache.get('a');
    cache.set('c', '3');
    expect([cache.get('a'), cache.get('b'), cache.get('c')]).toEqual(['1', undefined, '3']);
    expect(thumbnailKey('asset://x', 1249)).toBe(thumbnailKey('asset://x', 1151));
  });
});
