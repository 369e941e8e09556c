import { describe, expect, it } from 'vitest';
import { buildFollowPlan, cameraTime, followTransform, type TimedCursor } from './followPlan';
import { centredZoom, type ZoomEffect } from './previewEffects';
import { clip, zoom } from './testProject';
import type { NormalizedRect, VideoEditEffect } from './types';

const FULL: NormalizedRect = { x: 0, y: 0, width: 1, height: 1 };
const cursor = (outputMs: number, x: number, y: number, topLeft = true): TimedCursor => ({
  kind: 'cursor',
  timestampMs: outputMs,
  outputMs,
  x,
  y,
  ...(topLeft ? { coordinateSpace: 'captureTopLeft' } : {}),
});
const follow = (extra: Partial<VideoEditEffect> = {}) => zoom('f', 0, 10_000, { followCursor: true, ...extra }) as ZoomEffect;
const oneClip = [clip('a', 0, 10_000)];

describe('cursor follow plan', () => {
  it.each([
    ['inside the middle half of the view', [cursor(990, 0.6, 0.6)], FULL],
    ['outside the crop', [cursor(990, 0.8, 0.5)], { x: 0, y: 0, width: 0.5, height: 1 }],
    ['measured from the bottom, still inside the middle half', [cursor(990, 0.4, 0.6, false)], FULL],
  ])('leaves the view still for a cursor %s', (_name, events, crop) => {
    const plan = buildFollowPlan(oneClip, [follow()], crop, events);
    expect(followTransform(plan, follow(), 1500)).toEqual({ scale: 2, x: -0.5, y: -0.5 });
  });

  it('pans a 16 ms step of 1 − e^(−16/180) toward a target 0.075 to the right for a cursor at 0.9 of the view', () => {
    const plan = buildFollowPlan(oneClip, [follow()], FULL, [cursor(992, 0.7, 0.5)]);
    const centre = 0.5 + (1 - Math.exp(-16 / 180)) * 0.075;
    const t = followTransform(plan, follow(), 992);
    expect(t.scale).toBe(2);
    expect(t.x).toBeCloseTo(0.5 - 2 * centre, 12);
    expect(t.y).toBeCloseTo(-0.5, 12);
  });

  it('stops following a cursor event older than 750 ms', () => {
    const plan = buildFollowPlan(oneClip, [follow()], FULL, [cursor(0, 0.95, 0.5)]);
    const at = (t: number) => followTransform(plan, follow(), t).x;
    expect(at(736)).toBeLessThan(at(16));
    expect(at(768)).toBe(at(2000));
  });

  it('interpolates between samples', () => {
    const plan = buildFollowPlan(oneClip, [follow()], FULL, [cursor(0, 0.95, 0.5)]);
    const at = (t: number) => followTransform(plan, follow(), t).x;
    expect(at(104)).toBeCloseTo((at(96) + at(112)) / 2, 12);
  });

  it('holds the view of the last sample before a freeze until it ends', () => {
    const freeze: VideoEditEffect = { kind: 'freeze', id: 'hold', startMs: 2000, endMs: 3000, sourceTimeMs: 1000 };
    const plan = buildFollowPlan(oneClip, [follow(), freeze], FULL, [cursor(1900, 0.95, 0.5), cursor(2500, 0.05, 0.5)]);
    const before = followTransform(plan, follow(), 1984);
    expect([2000, 2496, 2992].map((t) => followTransform(plan, follow(), t))).toEqual([before, before, before]);
    expect(cameraTime(plan, 2500)).toBe(2000);
  });

  it('starts the span after a cut at the zoom centre, or at a cursor exactly on the clip start', () => {
    const clips = [clip('a', 0, 2000), clip('b', 4000, 6000)];
    const crossing = zoom('f', 1000, 3000, { followCursor: true }) as ZoomEffect;
    expect(followTransform(buildFollowPlan(clips, [crossing], FULL, []), crossing, 2000).x).toBe(-0.5);
    expect(followTransform(buildFollowPlan(clips, [crossing], FULL, [cursor(2000, 0.8, 0.8)]), crossing, 2000).x).toBe(-1);
  });

  it('clamps the start centre so the view stays inside the picture', () => {
    const corner = follow({ center: { x: 0.1, y: 0.9 } });
    expect(followTransform(buildFollowPlan(oneClip, [corner], FULL, []), corner, 1000)).toEqual({ scale: 2, x: 0, y: -1 });
  });

  it('gives the centred zoom without a follow zoom, and outside the plan', () => {
    const plain = zoom('p', 0, 2000);
    const plan = buildFollowPlan(oneClip, [plain], FULL, []);
    expect(plan.paths.size).toBe(0);
    expect(followTransform(plan, plain as ZoomEffect, 1000)).toEqual(centredZoom(plain as ZoomEffect, 1000));
    expect(cameraTime(plan, 1234)).toBe(1234);
    expect(followTransform(plan, null, 1000)).toEqual({ scale: 1, x: 0, y: 0 });
  });

  it('reads the freeze start no earlier than its clip', () => {
    const clips = [clip('a', 0, 2000), clip('b', 4000, 6000)];
    const freeze: VideoEditEffect = { kind: 'freeze', id: 'hold', startMs: 1500, endMs: 3000, sourceTimeMs: 1000 };
    const plan = buildFollowPlan(clips, [follow({ endMs: 4000 }), freeze], FULL, []);
    expect([1800, 2500, 3500].map((t) => cameraTime(plan, t))).toEqual([1500, 2000, 3500]);
  });
});
