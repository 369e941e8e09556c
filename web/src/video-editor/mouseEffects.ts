// Edits of the recorded pointer: the interaction layer and the zooms that
// follow the cursor.
import { isProjectValid } from './projectCheck';
import type { VideoEditEffect, VideoEditProject, VideoInteractionEvent } from './types';

export const interactionLayerOf = (project: VideoEditProject): VideoEditEffect | undefined =>
  project.overlays.find((e) => e.kind === 'interaction');

/** The banner stays while the mouse data is missing and something still needs it. */
export function needsMouseData(project: VideoEditProject, interactionUnavailable: boolean): boolean {
  return (
    interactionUnavailable &&
    project.overlays.some((e) => (e.kind === 'zoom' && e.followCursor === true) || (e.kind === 'interaction' && e.visible === true))
  );
}

/** One edit that lets the export go on without the mouse data. */
export function turnOffMouseEffects(project: VideoEditProject): VideoEditProject {
  let changed = false;
  const overlays = project.overlays.map((e) => {
    if (e.kind === 'zoom' && e.followCursor === true) {
      changed = true;
      return { ...e, followCursor: false };
    }
    if (e.kind === 'interaction' && e.visible !== false) {
      changed = true;
      return { ...e, visible: false };
    }
    return e;
  });
  return changed ? { ...project, overlays, revision: project.revision + 1 } : project;
}

/** Whether the cursor can still be styled: some cursor event was not recorded into the picture itself. */
export function cursorRestylable(project: VideoEditProject, events: readonly VideoInteractionEvent[]): boolean {
  return interactionLayerOf(project) !== undefined && events.some((e) => e.kind === 'cursor' && e.cursorRendering !== 'source');
}

export type PointerStyle = Partial<{ visible: boolean; cursorSize: number; cursorColor: string; cursorShadow: boolean }>;

/** Replaces the interaction layer with the changed style; "visible" shows or hides the whole cursor. */
export function changePointerStyle(project: VideoEditProject, style: PointerStyle): VideoEditProject {
  const layer = interactionLayerOf(project);
  if (!layer) return project;
  const next: VideoEditEffect = { ...layer };
  if (style.visible !== undefined) {
    next.visible = style.visible;
    next.cursorVisible = style.visible;
  }
  if (style.cursorSize !== undefined) next.cursorSize = Math.round(style.cursorSize * 10) / 10;
  if (style.cursorColor !== undefined) next.cursorColor = `${style.cursorColor.slice(0, 7).toUpperCase()}FF`;
  if (style.cursorShadow !== undefined) next.cursorShadow = style.cursorShadow;
  if (JSON.stringify(next) === JSON.stringify(layer)) return project;
  const candidate = { ...project, overlays: project.overlays.map((e) => (e === layer ? next : e)), revision: project.revision + 1 };
  return isProjectValid(candidate) ? candidate : project;
}
