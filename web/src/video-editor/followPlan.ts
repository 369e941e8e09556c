// The pan of cursor-following zooms, sampled once for the whole project so a
// frame only interpolates. It follows the export's plan step for step: the
// preview and the file must show the same view at every time.
import { centredZoom, zoomScaleAt, IDENTITY, type ZoomEffect, type ZoomTransform } from './previewEffects';
import type { NormalizedPoint, NormalizedRect, VideoEditClip, VideoEditEffect, VideoInteractionEvent } from './types';

const SAMPLE_MS = 16;
const MAX_AGE_MS = 750;
const SETTLE_MS = 180;

type Sample = { timeMs: number; transform: ZoomTransform };
type Span = { startMs: number; endMs: number; samples: Sample[] };
type Freeze = { id: string; startMs: number; endMs: number };

export type FollowPlan = {
  paths: Map<string, Span[]>;
  freezes: Freeze[];
  clipBounds: { startMs: number; endMs: number }[];
};

export const EMPTY_PLAN: FollowPlan = { paths: new Map(), freezes: [], clipBounds: [] };

type CursorPoint = { timeMs: number; point: NormalizedPoint };

/** Cursor events already on the output timeline, as (output time, top-left point). */
export type TimedCursor = VideoInteractionEvent & { outputMs: number };

function cursorTrack(events: readonly TimedCursor[]): CursorPoint[] {
  return events
    .filter((e) => e.kind === 'cursor' && typeof e.x === 'number' && typeof e.y === 'number')
    .map((e) => ({
      timeMs: e.outputMs,
      // Without a coordinate space the recorder measured y from the bottom.
      point: { x: e.x as number, y: e.coordinateSpace === 'captureTopLeft' ? (e.y as number) : 1 - (e.y as number) },
    }));
}

const intoCrop = (p: NormalizedPoint, crop: NormalizedRect): NormalizedPoint => ({ x: (p.x - crop.x) / crop.width, y: (p.y - crop.y) / crop.height });
const insideUnit = (u: NormalizedPoint) => u.x >= 0 && u.x <= 1 && u.y >= 0 && u.y <= 1;

/** The freeze in force at T: the one of the greatest boundary not later than T. */
function freezeTimeline(freezes: readonly Freeze[]): (timeMs: number) => Freeze | undefined {
  const boundaries = [...new Set(freezes.flatMap((f) => [f.startMs, f.endMs]))].sort((a, b) => a - b);
  const owners = boundaries.map((b) => freezes.filter((f) => f.startMs <= b && b < f.endMs).at(-1));
  return (timeMs) => {
    let found: Freeze | undefined;
    for (let i = 0; i < boundaries.length && (boundaries[i] as number) <= timeMs; i++) found = owners[i];
    return found;
  };
}

function clipBoundsOf(clips: readonly VideoEditClip[]): { startMs: number; endMs: number }[] {
  let position = 0;
  return clips.map((c) => {
    const duration = Math.round((c.sourceEndMs - c.sourceStartMs) / c.rate);
    const bounds = { startMs: position, endMs: position + duration };
    position += duration;
    return bounds;
  });
}

/** The last index with time ≤ t, or −1. */
function lastAtOrBefore<T extends { timeMs: number }>(list: readonly T[], timeMs: number): number {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if ((list[mid] as T).timeMs <= timeMs) lo = mid + 1;
    else hi = mid;
  }
  return lo - 1;
}

function viewTransform(s: number, c: NormalizedPoint): ZoomTransform {
  const d = 0.5 / s;
  const keep = (v: number) => Math.max(d, Math.min(v, 1 - d));
  return { scale: s, x: 0.5 - s * keep(c.x), y: 0.5 - s * keep(c.y) };
}

function buildSpan(
  zoom: ZoomEffect,
  clip: { startMs: number; endMs: number },
  track: readonly CursorPoint[],
  crop: NormalizedRect,
  freezes: readonly Freeze[],
  freezeAt: (t: number) => Freeze | undefined,
): Span | null {
  const S = Math.max(zoom.startMs, clip.startMs);
  const E = Math.min(clip.endMs, zoom.endMs);
  if (S >= E) return null;
  const m = 0.5 / zoom.scale;
  const clamp = (v: number) => Math.max(m, Math.min(v, 1 - m));

  const times = new Set<number>();
  for (let t = S; t < E; t += SAMPLE_MS) times.add(t);
  times.add(E);
  for (const f of freezes) for (const b of [f.startMs, f.endMs]) if (b > S && b < E) times.add(b);
  const sampleTimes = [...times].sort((a, b) => a - b);

  let c = { x: clamp(zoom.center.x), y: clamp(zoom.center.y) };
  const atStart = track[lastAtOrBefore(track, S)];
  if (clip.startMs > zoom.startMs && atStart && atStart.timeMs >= clip.startMs) {
    const u = intoCrop(atStart.point, crop);
    if (insideUnit(u)) c = { x: clamp(u.x), y: clamp(u.y) };
  }

  const samples: Sample[] = [];
  let previousMs = S;
  let held: { freeze: Freeze; transform: ZoomTransform } | null = null;
  for (const T of sampleTimes) {
    const freeze = freezeAt(T);
    const previous = samples.at(-1)?.transform;
    let transform: ZoomTransform;
    if (freeze) {
      if (!held || held.freeze.id !== freeze.id) {
        held = { freeze, transform: previous ?? viewTransform(zoomScaleAt(zoom, T), c) };
      }
      transform = held.transform;
    } else {
      held = null;
      const cursor = track[lastAtOrBefore(track, T)];
      if (cursor && cursor.timeMs >= clip.startMs && T - cursor.timeMs <= MAX_AGE_MS) {
        const u = intoCrop(cursor.point, crop);
        if (insideUnit(u)) {
          const a = 1 - Math.exp(-(T - previousMs) / SETTLE_MS);
          const follow = (centre: number, position: number) => {
            const q = zoom.scale * (position - centre) + 0.5;
            const target = centre + (q - Math.min(Math.max(q, 0.25), 0.75)) / zoom.scale;
            return centre + a * (clamp(target) - centre);
          };
          c = { x: follow(c.x, u.x), y: follow(c.y, u.y) };
        }
      }
      transform = viewTransform(zoomScaleAt(zoom, T), c);
    }
    samples.push({ timeMs: T, transform });
    previousMs = T;
  }
  return { startMs: S, endMs: E, samples };
}

export function buildFollowPlan(
  clips: readonly VideoEditClip[],
  effects: readonly VideoEditEffect[],
  crop: NormalizedRect,
  cursorEvents: readonly TimedCursor[],
): FollowPlan {
  const zooms = effects.filter((e): e is ZoomEffect => e.kind === 'zoom' && e.followCursor === true);
  if (zooms.length === 0) return EMPTY_PLAN;
  const track = cursorTrack(cursorEvents);
  const freezes = effects.filter((e) => e.kind === 'freeze').map((e) => ({ id: e.id, startMs: e.startMs, endMs: e.endMs }));
  const freezeAt = freezeTimeline(freezes);
  const clipBounds = clipBoundsOf(clips);
  const paths = new Map<string, Span[]>();
  for (const zoom of zooms) {
    const spans = clipBounds.map((b) => buildSpan(zoom, b, track, crop, freezes, freezeAt)).filter((s): s is Span => s !== null);
    paths.set(zoom.id, spans);
  }
  return { paths, freezes, clipBounds };
}

/** The view at t for a zoom: interpolated between the samples around t, else the centred zoom. */
export function followTransform(plan: FollowPlan, zoom: ZoomEffect | null, timeMs: number): ZoomTransform {
  if (!zoom) return IDENTITY;
  const span = plan.paths.get(zoom.id)?.find((s) => s.startMs <= timeMs && timeMs < s.endMs);
  if (!span) return centredZoom(zoom, timeMs);
  const k = lastAtOrBefore(span.samples, timeMs) + 1;
  const previous = span.samples[Math.max(k - 1, 0)] as Sample;
  const next = span.samples[Math.min(k, span.samples.length - 1)] as Sample;
  if (previous.timeMs === next.timeMs) return previous.transform;
  const f = (timeMs - previous.timeMs) / (next.timeMs - previous.timeMs);
  const mix = (a: number, b: number) => a + (b - a) * f;
  return {
    scale: mix(previous.transform.scale, next.transform.scale),
    x: mix(previous.transform.x, next.transform.x),
    y: mix(previous.transform.y, next.transform.y),
  };
}

/** During a freeze the zoom is read where the freeze began, but never before its clip. */
export function cameraTime(plan: FollowPlan, timeMs: number): number {
  const freeze = [...plan.freezes].reverse().find((f) => f.startMs <= timeMs && timeMs < f.endMs);
  if (!freeze) return timeMs;
  const clip = plan.clipBounds.find((b) => b.startMs <= timeMs && timeMs < b.endMs);
  return clip ? Math.max(freeze.startMs, clip.startMs) : timeMs;
}
