// Magnetic points of the timeline: clip boundaries, effect edges, markers, the
// cover frame and the playhead. A dragged time jumps to the nearest one within
// 9 px of the pointer.
import { outputSpans } from './timeMapping';
import type { TimelineMarker, VideoEditProject } from './types';

export const SNAP_DISTANCE_PX = 9;
const EXCLUDE_TOLERANCE_MS = 0.5;

export type SnapSources = {
  project: VideoEditProject;
  markers: readonly TimelineMarker[];
  playheadMs: number;
  includePlayhead: boolean;
};

export function snapCandidates({ project, markers, playheadMs, includePlayhead }: SnapSources): number[] {
  const spans = outputSpans(project.clips);
  const points = [0, ...spans.map((s) => s.outputEndMs)];
  for (const effect of project.overlays) {
    if (effect.kind !== 'interaction') points.push(effect.startMs, effect.endMs);
  }
  for (const marker of markers) points.push(marker.timeMs);
  if (project.coverFrameMs !== undefined && project.coverFrameMs !== null) points.push(project.coverFrameMs);
  if (includePlayhead) points.push(playheadMs);
  return points;
}

export type SnapOptions = {
  durationMs: number;
  widthPx: number;
  candidates: readonly number[];
  exclude?: readonly number[];
};

export function snapTime(rawMs: number, { durationMs, widthPx, candidates, exclude = [] }: SnapOptions): number {
  const clamp = (t: number) => Math.min(durationMs, Math.max(0, t));
  const time = clamp(Math.round(rawMs));
  if (!(widthPx > 0) || !(durationMs > 0)) return time;
  const reachMs = (SNAP_DISTANCE_PX * durationMs) / widthPx;
  let best = time;
  let bestDistance = Infinity;
  for (const raw of candidates) {
    const point = clamp(raw);
    if (exclude.some((x) => Math.abs(x - point) <= EXCLUDE_TOLERANCE_MS)) continue;
    const distance = Math.abs(point - time);
    if (distance <= reachMs && distance < bestDistance) {
      best = point;
      bestDistance = distance;
    }
  }
  return best;
}
