import { describe, expect, it } from 'vitest';
import type { Rect } from '../types';
import {
  displaySizePresets,
  formatDimension,
  placeAboveOrBelow,
  pointsToPixelRect,
  ratioBadge,
  regionSnapLabel,
  resizeToSize,
  resizeWithSnapping,
  resolutionTargets,
  sizeInUnit,
  snapAgainstTargets,
  snapRegion,
  snapText,
} from './SelectionResizeTargets';

const bounds: Rect = { x: 0, y: 0, width: 2560, height: 1440 };

describe('snapRegion', () => {
  it.each([
    ['1275 x 725 to the standard 1280 x 720', { x: 1275, y: 725 }, { x: 0, y: 0, width: 1280, height: 720 }, { kind: 'size', label: '1280×720 · 16:9' }],
    ['1265 x 705 to a 16:9 ratio, not to 1280 x 720', { x: 1265, y: 705 }, { x: 0, y: 0, width: 1264, height: 711 }, { kind: 'ratio', label: '16:9' }],
    ['an odd shape to nothing', { x: 1000, y: 170 }, { x: 0, y: 0, width: 1000, height: 170 }, null],
  ])('snaps %s', (_name, point, rect, snap) => {
    expect(snapRegion({ x: 0, y: 0 }, point, bounds)).toEqual({ rect, snap });
  });

  it('anchors the snapped size in the drag direction', () => {
    expect(snapRegion({ x: 2000, y: 1000 }, { x: 725, y: 280 }, bounds).rect).toEqual({ x: 720, y: 280, width: 1280, height: 720 });
  });

  it('never picks a standard size that has no room towards the edge', () => {
    const nearEdge = { x: 0, y: 0, width: 1278, height: 1440 };
    const { rect, snap } = snapRegion({ x: 0, y: 0 }, { x: 1275, y: 725 }, nearEdge);
    expect(rect.width).toBeLessThanOrEqual(1278);
    expect(snap?.kind).not.toBe('size');
  });

  it('with force jumps to the nearest ratio however far it is', () => {
    expect(snapRegion({ x: 0, y: 0 }, { x: 1000, y: 170 }, bounds, 10, true).snap).not.toBeNull();
  });
});

describe('regionSnapLabel', () => {
  it.each([
    [{ x: 0, y: 0, width: 1920.4, height: 1079.6 }, { kind: 'size', label: '1920×1080 · 16:9' }],
    [{ x: 0, y: 0, width: 720, height: 720 }, { kind: 'size', label: '720×720 · 1:1' }],
    [{ x: 0, y: 0, width: 400, height: 300 }, { kind: 'ratio', label: '4:3' }],
    [{ x: 0, y: 0, width: 401, height: 300 }, null],
  ])('%o', (rect, expected) => {
    expect(regionSnapLabel(rect)).toEqual(expected);
  });
});

describe('resolution snapping', () => {
  // 1000 pixels wide at scale 2 from x = 100 points.
  const initial = { x: 100, y: 100, width: 500, height: 300 };
  const display = { x: 0, y: 0, width: 1440, height: 900 };

  it('snaps the right edge to 1920 pixels within 10 points of the guide', () => {
    const { rect, snap } = resizeWithSnapping(initial, { x: 1055, y: 300 }, 'east', display, 2, false);
    expect(pointsToPixelRect(rect, 2).width).toBe(1920);
    expect(snap).toEqual({ kind: 'resolution', label: '1920 px' });
  });

  it('leaves a pointer 11 points away from every guide unsnapped', () => {
    const { rect, snap } = resizeWithSnapping(initial, { x: 1071, y: 300 }, 'east', display, 2, false);
    expect([rect.width, snap]).toEqual([971, null]);
  });

  it('snaps both axes from a corner and names both', () => {
    const { rect, snap } = resizeWithSnapping(initial, { x: 1058, y: 643 }, 'southEast', display, 2, false);
    expect(pointsToPixelRect(rect, 2)).toMatchObject({ width: 1920, height: 1080 });
    expect(snap).toEqual({ kind: 'resolution', label: '1920×1080 px' });
  });

  it('keeps only targets inside the bounds and at least 8 points', () => {
    const targets = resolutionTargets(initial, 'west', display, 2);
    // Moving the left edge of a 1000-pixel region leaves room only for the guides up to 1200 pixels.
    expect(targets.map((t) => t.pixels)).toEqual([640, 720, 960, 1080]);
    expect(resolutionTargets(initial, 'east', display, 0)).toEqual([]);
  });

  it('describes a snapped rectangle in either unit', () => {
    const targets = resolutionTargets(initial, 'southEast', display, 2);
    const { rect } = resizeWithSnapping(initial, { x: 1058, y: 643 }, 'southEast', display, 2, false);
    const snap = snapAgainstTargets(rect, targets);
    expect(snap).toEqual({ kind: 'resolution', label: '1920×1080 px' });
    expect(snap && snapText(snap, rect, targets, 'pixels', 2)).toBe('1920 × 1080 px');
    expect(snap && snapText(snap, rect, targets, 'points', 2)).toBe('960 × 540 pt');
  });

  it('describes a standard size with its ratio', () => {
    const rect = { x: 0, y: 0, width: 1280, height: 720 };
    expect(snapText({ kind: 'size', label: '1280×720 · 16:9' }, rect, [], 'pixels', 2)).toBe('2560×1440 px · 16:9');
  });
});

describe('sizes and the pixel grid', () => {
  it.each([
    ['100.3 x 50 at scale 2', { x: 10.3, y: 10 }, { width: 100.3, height: 50 }, 2, { x: 10, y: 10, width: 100.5, height: 50 }],
    ['a size larger than the display', { x: 0, y: 0 }, { width: 3000, height: 50 }, 1, null],
    ['less than a pixel', { x: 0, y: 0 }, { width: 0.4, height: 50 }, 2, null],
    ['a size that would leave the display is pulled in', { x: 2500, y: 1400 }, { width: 100, height: 100 }, 1, { x: 2460, y: 1340, width: 100, height: 100 }],
  ])('resizeToSize of %s', (_name, origin, size, scale, expected) => {
    expect(resizeToSize({ ...origin, width: 1, height: 1 }, size, bounds, scale)).toEqual(expected);
  });

  it.each([
    [{ x: 0.25, y: 0, width: 10, height: 10 }, 2, { x: 0, y: 0, width: 21, height: 20 }],
    [{ x: 1, y: 1, width: 0.1, height: 0 }, 1, { x: 1, y: 1, width: 1, height: 0 }],
  ])('pointsToPixelRect covers every touched pixel of %o', (rect, scale, expected) => {
    expect(pointsToPixelRect(rect, scale)).toEqual(expected);
    expect(sizeInUnit(rect, 'pixels', scale)).toEqual({ width: expected.width, height: expected.height });
  });

  it.each([0, -1, Number.NaN, Infinity])('pointsToPixelRect refuses the scale %s', (scale) => {
    expect(() => pointsToPixelRect({ x: 0, y: 0, width: 1, height: 1 }, scale)).toThrow('scaleFactor must be positive');
  });

  it('offers the presets that fit the display', () => {
    expect(displaySizePresets({ width: 1280, height: 1024 }, 2).map((p) => p.label)).toEqual([
      '1280 × 720',
      '960 × 540',
      '640 × 360',
      '1024 × 1024',
      '720 × 720',
      '512 × 512',
    ]);
    expect(displaySizePresets({ width: 1920, height: 1080 }, 2)[1]).toEqual({
      label: '1920 × 1080',
      pixels: { width: 1920, height: 1080 },
      points: { width: 960, height: 540 },
    });
    expect(displaySizePresets({ width: 0, height: 1080 }, 2)).toEqual([]);
  });

  it.each([
    [2.5, '2.5'],
    [1.23456, '1.235'],
    [3, '3'],
    [1.1000000001, '1.1'],
  ])('formatDimension(%s) is %s', (n, text) => {
    expect(formatDimension(n)).toBe(text);
  });

  it.each([
    [1920, 1080, '16:9'],
    [1440, 1080, '4:3'],
    [1080, 1080, '1:1'],
    [1366, 768, '683:384'],
  ])('the ratio badge of %s x %s reads %s', (w, h, text) => {
    expect(ratioBadge(w, h)).toBe(text);
  });

  it('places a panel above its anchor when there is room, else below', () => {
    const area = { x: 0, y: 0, width: 800, height: 600 };
    expect(placeAboveOrBelow({ x: 100, y: 200, width: 100, height: 50 }, { width: 60, height: 40 }, area)).toEqual({
      point: { x: 120, y: 152 },
      placement: 'above',
    });
    expect(placeAboveOrBelow({ x: 0, y: 20, width: 40, height: 50 }, { width: 60, height: 40 }, area)).toEqual({
      point: { x: 0, y: 78 },
      placement: 'below',
    });
  });
});
