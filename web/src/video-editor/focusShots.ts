// Auto-focus shots: the zooms the focus generator made, recognised by their
// identifier. Edits return the given project when refused or unchanged.
import { isProjectValid } from './projectCheck';
import { outputDuration, outputSpans } from './timeMapping';
import type { NormalizedPoint, VideoEditEffect, VideoEditProject } from './types';

export const AUTO_FOCUS_PREFIX = 'auto-focus-';
export const MIN_SHOT_MS = 800;
/** Room kept between a shot and any other zoom, so the view can ease out and back in. */
export const ZOOM_CLEARANCE_MS = 350;
export const DEFAULT_FOCUS_SCALE = 2.5;

export const isAutoFocusShot = (effect: VideoEditEffect): boolean => effect.kind === 'zoom' && effect.id.startsWith(AUTO_FOCUS_PREFIX);

export function shotsOf(project: VideoEditProject): VideoEditEffect[] {
  return project.overlays.filter(isAutoFocusShot).sort((a, b) => a.startMs - b.startMs);
}

export type ShotChange = { scale?: number; center?: NormalizedPoint; startMs?: number; endMs?: number };

/** True when the shot's time range may stand: long enough, inside one passage and clear of the other zooms. */
export function shotRangeAllowed(project: VideoEditProject, shot: Pick<VideoEditEffect, 'id' | 'startMs' | 'endMs'>): boolean {
  const { startMs, endMs } = shot;
  if (endMs - startMs < MIN_SHOT_MS || startMs < 0 || endMs > outputDuration(project)) return false;
  if (!outputSpans(project.clips).some((s) => startMs >= s.outputStartMs && endMs <= s.outputEndMs)) return false;
  return project.overlays.every(
    (e) => e.kind !== 'zoom' || e.id === shot.id || endMs + ZOOM_CLEARANCE_MS <= e.startMs || e.endMs + ZOOM_CLEARANCE_MS <= startMs,
  );
}

export function changeShot(project: VideoEditProject, id: string, change: ShotChange): VideoEditProject {
  const shot = project.overlays.find((e) => e.id === id);
  if (!shot || !isAutoFocusShot(shot)) return project;
  const next: VideoEditEffect = { ...shot };
  if (change.scale !== undefined) next.scale = change.scale;
  if (change.center !== undefined) next.center = { ...change.center };
  if (change.startMs !== undefined) next.startMs = Math.round(change.startMs);
  if (change.endMs !== undefined) next.endMs = Math.round(change.endMs);
  if (JSON.stringify(next) === JSON.stringify(shot) || !shotRangeAllowed(project, next)) return project;
  const candidate = { ...project, overlays: project.overlays.map((e) => (e.id === id ? next : e)), revision: project.revision + 1 };
  return isProjectValid(candidate) ? candidate : project;
}

export function removeShots(project: VideoEditProject): VideoEditProject {
  if (!project.overlays.some(isAutoFocusShot)) return project;
  return { ...project, overlays: project.overlays.filter((e) => !isAutoFocusShot(e)), revision: project.revision + 1 };
}

export function setShotsFollowCursor(project: VideoEditProject, followCursor: boolean): VideoEditProject {
  if (!project.overlays.some((e) => isAutoFocusShot(e) && e.followCursor !== followCursor)) return project;
  const candidate = {
    ...project,
    overlays: project.overlays.map((e) => (isAutoFocusShot(e) ? { ...e, followCursor } : e)),
    revision: project.revision + 1,
  };
  return isProjectValid(candidate) ? candidate : project;
}

/** What the generator's answer means for the project it was asked about. */
export function generatedShots(current: VideoEditProject, result: unknown): VideoEditProject | 'empty' {
  if (typeof result !== 'object' || result === null) return 'empty';
  const project = result as VideoEditProject;
  if (project.revision === current.revision || !Array.isArray(project.overlays) || !project.overlays.some(isAutoFocusShot)) return 'empty';
  return project;
}

export const shotPreviewTime = (shot: Pick<VideoEditEffect, 'startMs' | 'endMs'>): number =>
  shot.startMs + Math.min(500, Math.floor((shot.endMs - shot.startMs) / 2));
