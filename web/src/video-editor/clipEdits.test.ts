import { describe, expect, it } from 'vitest';
import { applyToRange, canRestoreRange, keepRange, restoreRange, setRoleMuted, splitAt, withRate, withVolume } from './clipEdits';
import { outputDuration } from './timeMapping';
import { clip, interactionLayer, project, zoom } from './testProject';
import type { VideoEditProject } from './types';

const ids = () => {
  let n = 0;
  return () => `new-${++n}`;
};
const ranges = (p: VideoEditProject) => p.clips.map((c) => [c.id, c.sourceStartMs, c.sourceEndMs]);

describe('split', () => {
  it('cuts the clip under the time, the second half under a new identifier', () => {
    const base = project({ clips: [clip('a', 0, 4000), clip('b', 6000, 10_000, { rate: 2 })] });
    const next = splitAt(base, 5000, ids());
    expect(ranges(next)).toEqual([
      ['a', 0, 4000],
      ['b', 6000, 8000],
      ['new-1', 8000, 10_000],
    ]);
    expect(next.clips[2]?.rate).toBe(2);
    expect(next.revision).toBe(base.revision + 1);
  });

  it.each([
    ['on a boundary', 4000],
    ['at the start', 0],
    ['less than 100 ms of source before the cut', 4050],
    ['less than 100 ms of source after the cut', 5950],
    ['past the end', 7000],
  ])('changes nothing %s', (_case, time) => {
    const base = project({ clips: [clip('a', 0, 4000), clip('b', 4000, 6000)] });
    expect(splitAt(base, time)).toBe(base);
  });
});

describe('keep range', () => {
  const withEffects = project({
    overlays: [zoom('early', 1000, 2500), zoom('inside', 2500, 4000), zoom('late', 4950, 6000), interactionLayer(0, 10_000)],
    coverFrameMs: 8000,
  });

  it('keeps [2000, 5000]: effects clipped and shifted, short leftovers dropped, the cover clamped', () => {
    const next = keepRange(withEffects, 2000, 5000, ids());
    expect(ranges(next)).toEqual([['new-1', 2000, 5000]]);
    expect(next.overlays.map((e) => [e.id, e.startMs, e.endMs])).toEqual([
      ['early', 0, 500],
      ['inside', 500, 2000],
      ['interaction', 0, 3000],
    ]);
    expect(next.coverFrameMs).toBe(2999);
    expect(next.revision).toBe(1);
  });

  it.each([
    ['the whole timeline', 0, 10_000],
    ['a range rounded and clamped to the whole timeline', -50, 10_000.4],
    ['less than 100 ms', 3000, 3099],
  ])('changes nothing for %s', (_case, a, b) => {
    expect(keepRange(withEffects, a, b)).toBe(withEffects);
  });

  it('keeps whole clips across a cut', () => {
    const base = project({ clips: [clip('a', 0, 3000), clip('b', 5000, 10_000)] });
    const next = keepRange(base, 1000, 6000, ids());
    expect(ranges(next)).toEqual([
      ['new-1', 1000, 3000],
      ['b', 5000, 8000],
    ]);
  });
});

describe('apply to range', () => {
  it('doubles the speed of the middle, stretching the interaction layer to the new end', () => {
    const base = project({ overlays: [interactionLayer(0, 10_000)] });
    const next = applyToRange(base, 2000, 6000, withRate(2), ids());
    expect(next.clips.map((c) => [c.sourceStartMs, c.sourceEndMs, c.rate])).toEqual([
      [0, 2000, 1],
      [2000, 6000, 2],
      [6000, 10_000, 1],
    ]);
    expect(outputDuration(next)).toBe(8000);
    expect(next.overlays[0]).toMatchObject({ startMs: 0, endMs: 8000 });
  });

  it.each([
    ['a change that changes no clip', withVolume(1)],
    ['a rate the project check refuses', withRate(1.25)],
    ['a volume the project check refuses', withVolume(2.5)],
  ])('changes nothing for %s', (_case, change) => {
    const base = project();
    expect(applyToRange(base, 0, 10_000, change)).toBe(base);
  });

  it('mutes a role in the order of the source tracks and refuses roles the source lacks', () => {
    const base = project({ clips: [clip('a', 0, 10_000, { mutedRoles: ['microphone'] })] });
    const next = setRoleMuted(base, 'system', true, 0, 10_000);
    expect(next.clips[0]?.mutedRoles).toEqual(['system', 'microphone']);
    expect(setRoleMuted(base, 'mixed', true, 0, 10_000)).toBe(base);
  });
});

describe('restoring a rejected range', () => {
  // Source 0..10 s with 3..5 s rejected: a [0, 3000) plays to output 3,000, b [5000, 10000) after it.
  const trimmed = project({
    clips: [clip('a', 0, 3000), clip('b', 5000, 10_000, { volume: 0.5, mutedRoles: ['system'] })],
    overlays: [zoom('ends-at-cut', 1000, 3000), zoom('after-cut', 3000, 4000), interactionLayer(0, 8000)],
    coverFrameMs: 3000,
  });

  it('puts the missing passage back, keeping effects on their material', () => {
    const next = restoreRange(trimmed, { startMs: 2000, endMs: 6000 }, ids());
    expect(ranges(next)).toEqual([
      ['a', 0, 3000],
      ['new-1', 3000, 5000],
      ['b', 5000, 10_000],
    ]);
    expect(next.clips[1]).toMatchObject({ rate: 1, volume: 0.5, mutedRoles: ['system'] });
    expect(next.overlays.map((e) => [e.id, e.startMs, e.endMs])).toEqual([
      ['ends-at-cut', 1000, 3000],
      ['after-cut', 5000, 6000],
      ['interaction', 0, 10_000],
    ]);
    expect(next.coverFrameMs).toBe(5000);
  });

  it('can restore only while the range has an uncovered passage of 100 ms or more', () => {
    expect(canRestoreRange(trimmed, { startMs: 3000, endMs: 5000 })).toBe(true);
    expect(canRestoreRange(trimmed, { startMs: 3000, endMs: 3099 })).toBe(false);
    expect(canRestoreRange(trimmed, { startMs: 0, endMs: 3000 })).toBe(false);
    expect(restoreRange(trimmed, { startMs: 0, endMs: 3000 })).toBe(trimmed);
  });
});
