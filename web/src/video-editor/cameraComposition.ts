// Where the camera sits in the active output version: the three layouts, the
// preset versions that carry the camera over, and manual changes from the
// panel or the preview. Results pass the project check or leave the project
// as it was.
import { isProjectValid } from './projectCheck';
import {
  activeVersion,
  cameraInEffect,
  ensureVersions,
  MAX_VERSIONS,
  newVersion,
  newVersionId,
  STANDARD_CAPTION_STYLE,
  VERTICAL_CAPTION_STYLE,
  versionsOf,
  type OutputVersion,
  type VersionPreset,
} from './outputVersions';
import type { NormalizedRect, VideoCameraLayer, VideoEditProject } from './types';

export type CameraLayout = 'pip' | 'sideBySide' | 'screenOnly';

export const SIDE_BY_SIDE_CONTENT: NormalizedRect = { x: 0, y: 0, width: 0.7, height: 1 };
export const SIDE_BY_SIDE_CAMERA: NormalizedRect = { x: 0.72, y: 0.12, width: 0.26, height: 0.64 };

export function currentLayout(project: VideoEditProject): CameraLayout {
  if (!cameraInEffect(project)?.visible) return 'screenOnly';
  return activeVersion(project)?.canvas.contentFrame ? 'sideBySide' : 'pip';
}

function withoutPositions(layer: VideoCameraLayer): VideoCameraLayer {
  const copy = structuredClone(layer);
  delete copy.recordedPositions;
  return copy;
}

/** The picture-in-picture rectangle: a quarter-wide camera, kept at the camera's aspect on this canvas. */
export function pipRect(canvas: { widthPixels: number; heightPixels: number }, camera: { widthPixels: number; heightPixels: number }): NormalizedRect {
  const width = 0.24;
  const height = Math.min(0.32, ((width * canvas.widthPixels) / canvas.heightPixels) * (camera.heightPixels / camera.widthPixels));
  return { x: 0.73, y: 0.73 - height, width, height };
}

function laidOut(project: VideoEditProject, version: OutputVersion, layer: VideoCameraLayer, layout: CameraLayout): OutputVersion {
  const canvas = { ...version.canvas, contentMode: 'fit' as const, manualScale: 1, offsetX: 0, offsetY: 0 };
  delete canvas.contentFrame;
  if (layout === 'sideBySide') canvas.contentFrame = { ...SIDE_BY_SIDE_CONTENT };
  const camera = { ...withoutPositions(layer), visible: layout !== 'screenOnly' };
  const source = project.source.camera;
  if (layout === 'sideBySide') camera.rect = { ...SIDE_BY_SIDE_CAMERA };
  if (layout === 'pip' && source) camera.rect = pipRect(canvas, source);
  return { ...version, canvas, camera, cameraAnchor: 'canvas', cameraAvoidsPointer: false };
}

function replaceActive(project: VideoEditProject, change: (version: OutputVersion) => OutputVersion): VideoEditProject {
  const active = activeVersion(project);
  if (!active) return project;
  return { ...project, outputVersions: versionsOf(project).map((v) => (v.id === active.id ? change(v) : v)) };
}

function checked(before: VideoEditProject, after: VideoEditProject): VideoEditProject {
  const next = { ...after, revision: before.revision + 1 };
  return isProjectValid(next) ? next : before;
}

export function applyLayout(project: VideoEditProject, layout: CameraLayout, currentName: string, newId: () => string = newVersionId): VideoEditProject {
  const layer = cameraInEffect(project);
  if (!layer || !['pip', 'sideBySide', 'screenOnly'].includes(layout)) return project;
  const ensured = ensureVersions(project, currentName, newId);
  return checked(project, replaceActive(ensured, (v) => laidOut(ensured, v, layer, layout)));
}

/**
 * Adds a landscape or portrait version that carries the camera over: laid out
 * as picture in picture when it shows, with the captions and guide of the shape.
 */
export function addPresetVersion(
  project: VideoEditProject,
  preset: VersionPreset,
  name: string,
  currentName: string,
  newId: () => string = newVersionId,
): VideoEditProject {
  const ensured = ensureVersions(project, currentName, newId);
  const versions = versionsOf(ensured);
  if (versions.length >= MAX_VERSIONS) return project;
  const layer = cameraInEffect(ensured);
  const portrait = preset === 'portrait9x16';
  let added = newVersion(ensured, preset, name, newId);
  if (layer) {
    added = laidOut(ensured, added, layer, layer.visible ? 'pip' : 'screenOnly');
    if (portrait && added.camera?.visible) added.camera = { ...added.camera, rect: { ...added.camera.rect, x: 0.7, y: 0.12 } };
  }
  added.captionStyle = structuredClone(portrait ? VERTICAL_CAPTION_STYLE : STANDARD_CAPTION_STYLE);
  added.canvas.safeArea = portrait ? 'verticalVideo' : 'none';
  return checked(project, { ...ensured, outputVersions: [...versions, added], activeOutputId: added.id });
}

const sameRect = (a: NormalizedRect, b: NormalizedRect) => a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;

/** A camera placed by hand; moving it turns the automatic avoidance off. */
export function changeCamera(project: VideoEditProject, layer: VideoCameraLayer): VideoEditProject {
  if (!project.source.camera) return project;
  const previous = cameraInEffect(project);
  if (!activeVersion(project)) return checked(project, { ...project, camera: layer });
  const moved = !previous || !sameRect(previous.rect, layer.rect);
  return checked(
    project,
    replaceActive(project, (v) => ({ ...v, camera: layer, ...(moved ? { cameraAvoidsPointer: false } : {}) })),
  );
}

export function setAvoidPointer(project: VideoEditProject, on: boolean, currentName: string, newId: () => string = newVersionId): VideoEditProject {
  const layer = cameraInEffect(project);
  if (!layer || currentLayout(project) === 'sideBySide') return project;
  const ensured = ensureVersions(project, currentName, newId);
  return checked(project, replaceActive(ensured, (v) => ({ ...v, camera: withoutPositions(layer), cameraAvoidsPointer: on })));
}
