import { describe, expect, it } from 'vitest';
import { changeShot, generatedShots, removeShots, setShotsFollowCursor, type ShotChange } from './focusShots';
import { clip, interactionLayer, project, zoom } from './testProject';

// Two passages: 0-5000 and 5000-10000 on the output timeline.
const base = project({
  clips: [clip('a', 0, 5000), clip('b', 6000, 11_000)],
  source: { ...project().source, durationMs: 12_000 },
  overlays: [zoom('auto-focus-1', 1000, 2000), zoom('manual', 2500, 3000), zoom('auto-focus-2', 6000, 7000)],
});
const shot = (p: typeof base, id: string) => p.overlays.find((e) => e.id === id);

describe('a shot edit', () => {
  it.each<[string, ShotChange, boolean]>([
    ['moved and still 800 ms long', { startMs: 1100, endMs: 1900 }, true],
    ['shorter than 800 ms', { endMs: 1799 }, false],
    ['exactly 350 ms before the next zoom', { endMs: 2150 }, true],
    ['closer than 350 ms before the next zoom', { endMs: 2151 }, false],
    ['exactly 350 ms after a zoom', { startMs: 3350, endMs: 4200 }, true],
    ['closer than 350 ms after a zoom', { startMs: 3349, endMs: 4200 }, false],
    ['across two passages', { startMs: 4500, endMs: 5500 }, false],
    ['past the output', { startMs: 9500, endMs: 10_100 }, false],
    ['magnified within range', { scale: 4 }, true],
    ['magnified beyond 4', { scale: 4.25 }, false],
    ['recentred', { center: { x: 0.2, y: 0.9 } }, true],
  ])('is %s: accepted %s', (_case, change, accepted) => {
    const next = changeShot(base, 'auto-focus-1', change);
    expect(next !== base).toBe(accepted);
    if (accepted) expect(shot(next, 'auto-focus-1')).toMatchObject(change);
  });

  it('leaves manual zooms alone', () => {
    expect(changeShot(base, 'manual', { scale: 3 })).toBe(base);
  });
});

describe('shots as a whole', () => {
  it('turn off in one edit that keeps the manual zoom', () => {
    const next = removeShots(base);
    expect(next.overlays.map((e) => e.id)).toEqual(['manual']);
    expect(next.revision).toBe(base.revision + 1);
  });

  it('follow the cursor only with an interaction layer to follow', () => {
    expect(setShotsFollowCursor(base, true)).toBe(base);
    const withLayer = { ...base, overlays: [...base.overlays, interactionLayer(0, 10_000)] };
    const next = setShotsFollowCursor(withLayer, true);
    expect(next.overlays.filter((e) => e.followCursor).map((e) => e.id)).toEqual(['auto-focus-1', 'auto-focus-2']);
  });

  it.each([
    ['the same revision', { ...base }, 'empty'],
    ['no shots', { ...base, revision: 5, overlays: [zoom('manual', 2500, 3000)] }, 'empty'],
    ['new shots', { ...base, revision: 5 }, 'project'],
    ['not a project', null, 'empty'],
  ])('a generator answer with %s is %s', (_case, answer, meaning) => {
    const result = generatedShots(base, answer);
    expect(result === 'empty' ? 'empty' : 'project').toBe(meaning);
  });
});
