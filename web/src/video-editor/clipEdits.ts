// Edits of the clip list. Each returns the project it was given when the edit
// cannot apply or its result fails the project check, else a new project one
// revision higher; callers compare by identity to learn whether anything
// happened.
import { isProjectValid } from './projectCheck';
import { outputSpans, spansDuration, clipOutputDuration } from './timeMapping';
import type { AudioRole, RejectedRange, VideoEditClip, VideoEditEffect, VideoEditProject } from './types';

/** No clip and no effect may end up shorter than this. */
export const MIN_PIECE_MS = 100;

let clipCounter = 0;

/** A fresh clip identifier: a UUID where the page offers them. */
export function newClipId(): string {
  const crypto = globalThis.crypto as Crypto | undefined;
  if (crypto && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  clipCounter += 1;
  return `clip-${clipCounter}`;
}

function accepted(before: VideoEditProject, after: VideoEditProject): VideoEditProject {
  const next = { ...after, revision: before.revision + 1 };
  return isProjectValid(next) ? next : before;
}

/** The clip list split at output time t, or null when t is not strictly inside a clip with room on both sides. */
function splitClips(clips: readonly VideoEditClip[], timeMs: number, newId: () => string): VideoEditClip[] | null {
  const spans = outputSpans(clips);
  const index = spans.findIndex((s) => timeMs > s.outputStartMs && timeMs < s.outputEndMs);
  const span = spans[index];
  const clip = clips[index];
  if (!span || !clip) return null;
  const cut = Math.round(span.sourceStartMs + (timeMs - span.outputStartMs) * span.rate);
  if (cut - clip.sourceStartMs < MIN_PIECE_MS || clip.sourceEndMs - cut < MIN_PIECE_MS) return null;
  const first: VideoEditClip = { ...clip, sourceEndMs: cut };
  const second: VideoEditClip = { ...clip, id: newId(), sourceStartMs: cut, mutedRoles: [...clip.mutedRoles] };
  return [...clips.slice(0, index), first, second, ...clips.slice(index + 1)];
}

export function splitAt(project: VideoEditProject, timeMs: number, newId: () => string = newClipId): VideoEditProject {
  const clips = splitClips(project.clips, timeMs, newId);
  return clips ? accepted(project, { ...project, clips }) : project;
}

/** Whether a split at t would find room, without building and checking the project. */
export function canSplitAt(project: VideoEditProject, timeMs: number): boolean {
  return splitClips(project.clips, timeMs, () => '') !== null;
}

function isBoundary(clips: readonly VideoEditClip[], timeMs: number): boolean {
  return timeMs === 0 || outputSpans(clips).some((s) => s.outputEndMs === timeMs);
}

/**
 * Cuts the clips at a and b so that [a, b] is a run of whole clips; null when
 * a cut would leave a piece too short or rounding moved a boundary off the cut.
 */
function isolateRange(clips: readonly VideoEditClip[], a: number, b: number, newId: () => string): VideoEditClip[] | null {
  let result: VideoEditClip[] = [...clips];
  for (const cut of [a, b]) {
    if (isBoundary(result, cut)) continue;
    const split = splitClips(result, cut, newId);
    if (!split) return null;
    result = split;
  }
  return isBoundary(result, a) && isBoundary(result, b) ? result : null;
}

function clampRange(project: VideoEditProject, a: number, b: number): [number, number, number] {
  const duration = spansDuration(outputSpans(project.clips));
  const clamp = (t: number) => Math.min(duration, Math.max(0, Math.round(t)));
  return [clamp(a), clamp(b), duration];
}

function clipsInside(clips: readonly VideoEditClip[], a: number, b: number): Set<string> {
  return new Set(
    outputSpans(clips)
      .filter((s) => s.outputStartMs >= a && s.outputEndMs <= b)
      .map((s) => s.clipId),
  );
}

const isInteractionLayer = (effect: VideoEditEffect) => effect.kind === 'interaction';

/** Keeps only [a, b] of the output timeline. */
export function keepRange(project: VideoEditProject, a: number, b: number, newId: () => string = newClipId): VideoEditProject {
  const [start, end, duration] = clampRange(project, a, b);
  if (end - start < MIN_PIECE_MS || (start === 0 && end === duration)) return project;
  const isolated = isolateRange(project.clips, start, end, newId);
  if (!isolated) return project;
  const inside = clipsInside(isolated, start, end);
  const clips = isolated.filter((c) => inside.has(c.id));
  const newDuration = spansDuration(outputSpans(clips));
  const overlays: VideoEditEffect[] = [];
  for (const effect of project.overlays) {
    const startMs = Math.max(effect.startMs, start) - start;
    const endMs = Math.min(effect.endMs, end) - start;
    if (endMs - startMs >= MIN_PIECE_MS) overlays.push({ ...effect, startMs, endMs });
  }
  const next: VideoEditProject = { ...project, clips, overlays };
  if (project.coverFrameMs !== undefined && project.coverFrameMs !== null) {
    next.coverFrameMs = Math.min(newDuration - 1, Math.max(0, project.coverFrameMs - start));
  }
  return accepted(project, next);
}

export type ClipChange = (clip: VideoEditClip) => VideoEditClip;

function sameClip(a: VideoEditClip, b: VideoEditClip): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/**
 * Applies a change to every clip inside [a, b]. A rate change moves the end of
 * the timeline, so the interaction layer, which always spans the whole video,
 * is stretched to the new end.
 */
export function applyToRange(project: VideoEditProject, a: number, b: number, change: ClipChange, newId: () => string = newClipId): VideoEditProject {
  const [start, end] = clampRange(project, a, b);
  if (end <= start) return project;
  const isolated = isolateRange(project.clips, start, end, newId);
  if (!isolated) return project;
  const inside = clipsInside(isolated, start, end);
  let changed = false;
  const clips = isolated.map((clip) => {
    if (!inside.has(clip.id)) return clip;
    const next = change(clip);
    if (!sameClip(next, clip)) changed = true;
    return next;
  });
  if (!changed) return project;
  const newDuration = spansDuration(outputSpans(clips));
  const overlays = project.overlays.map((e) => (isInteractionLayer(e) ? { ...e, startMs: 0, endMs: newDuration } : e));
  return accepted(project, { ...project, clips, overlays });
}

export const withRate = (rate: number): ClipChange => (clip) => ({ ...clip, rate });
export const withVolume = (volume: number): ClipChange => (clip) => ({ ...clip, volume });

/** Mutes or unmutes one audio role of the source over [a, b]. */
export function setRoleMuted(project: VideoEditProject, role: AudioRole, muted: boolean, a: number, b: number): VideoEditProject {
  const order = project.source.audioTracks.map((t) => t.role);
  if (!order.includes(role)) return project;
  return applyToRange(project, a, b, (clip) => {
    const roles = new Set(clip.mutedRoles);
    if (muted) roles.add(role);
    else roles.delete(role);
    return { ...clip, mutedRoles: order.filter((r) => roles.has(r)) };
  });
}

type Gap = { startMs: number; endMs: number };

/** The passages of a source range that no clip covers, long enough to become clips. */
function uncoveredGaps(clips: readonly VideoEditClip[], range: Pick<RejectedRange, 'startMs' | 'endMs'>): Gap[] {
  const covered = [...clips].sort((x, y) => x.sourceStartMs - y.sourceStartMs);
  const gaps: Gap[] = [];
  let cursor = range.startMs;
  for (const clip of covered) {
    if (clip.sourceEndMs <= cursor) continue;
    if (clip.sourceStartMs >= range.endMs) break;
    if (clip.sourceStartMs > cursor) gaps.push({ startMs: cursor, endMs: clip.sourceStartMs });
    cursor = Math.max(cursor, clip.sourceEndMs);
  }
  if (cursor < range.endMs) gaps.push({ startMs: cursor, endMs: range.endMs });
  return gaps.filter((g) => g.endMs - g.startMs >= MIN_PIECE_MS);
}

export function canRestoreRange(project: VideoEditProject, range: Pick<RejectedRange, 'startMs' | 'endMs'>): boolean {
  return uncoveredGaps(project.clips, range).length > 0;
}

/**
 * Puts the missing material of a rejected range back as new clips in source
 * order. Effects stay on the material they were on: each output time moves
 * later by the new clips inserted before it.
 */
export function restoreRange(project: VideoEditProject, range: Pick<RejectedRange, 'startMs' | 'endMs'>, newId: () => string = newClipId): VideoEditProject {
  const gaps = uncoveredGaps(project.clips, range);
  if (gaps.length === 0) return project;
  const oldSpans = outputSpans(project.clips);
  // Each insertion is at an old output time: the end of the last old clip
  // that lies before it in the source.
  const insertions: { atMs: number; lengthMs: number }[] = [];
  const added: VideoEditClip[] = gaps.map((gap) => {
    const template = project.clips.find((c) => c.sourceStartMs >= gap.endMs) ?? project.clips[project.clips.length - 1];
    const before = oldSpans.filter((s) => s.sourceEndMs <= gap.startMs);
    const clip: VideoEditClip = {
      id: newId(),
      sourceStartMs: gap.startMs,
      sourceEndMs: gap.endMs,
      rate: 1,
      volume: template?.volume ?? 1,
      mutedRoles: template ? [...template.mutedRoles] : [],
    };
    insertions.push({ atMs: before.length === 0 ? 0 : (before[before.length - 1]?.outputEndMs ?? 0), lengthMs: clipOutputDuration(clip) });
    return clip;
  });
  const clips = [...project.clips, ...added].sort((x, y) => x.sourceStartMs - y.sourceStartMs);
  // A start belongs to the material after an insertion point; an end exactly
  // at a clip's end stays with that clip.
  const shiftStart = (t: number) => t + insertions.filter((i) => t >= i.atMs).reduce((sum, i) => sum + i.lengthMs, 0);
  const shiftEnd = (t: number) => t + insertions.filter((i) => t > i.atMs).reduce((sum, i) => sum + i.lengthMs, 0);
  const newDuration = spansDuration(outputSpans(clips));
  const overlays = project.overlays.map((e) =>
    isInteractionLayer(e) ? { ...e, startMs: 0, endMs: newDuration } : { ...e, startMs: shiftStart(e.startMs), endMs: shiftEnd(e.endMs) },
  );
  const next: VideoEditProject = { ...project, clips, overlays };
  if (project.coverFrameMs !== undefined && project.coverFrameMs !== null) next.coverFrameMs = shiftStart(project.coverFrameMs);
  return accepted(project, next);
}
