// Output versions of one edit: each its own canvas, framing, captions and
// camera placement. Every operation returns the project it was given when it
// cannot apply, else a new project one revision higher, so callers learn by
// identity whether anything happened.
import { croppedSize } from './croppedSize';
import { isProjectValid } from './projectCheck';
import type { NormalizedRect, VideoCameraLayer, VideoEditProject, VideoOutputVersion } from './types';

export const MAX_VERSIONS = 8;
export const MAX_NAME_BYTES = 60;

export type VersionPreset = 'original' | 'landscape16x9' | 'portrait9x16' | 'square' | 'portrait4x5' | 'custom';
export type SafeArea = 'none' | 'verticalVideo' | 'squareSocial';
export type CaptionStyle = { rect: NormalizedRect; fontScale: number };

export type OutputCanvas = {
  preset: VersionPreset;
  widthPixels: number;
  heightPixels: number;
  contentMode: 'fit' | 'fill' | 'manual';
  manualScale: number;
  offsetX: number;
  offsetY: number;
  padding: number;
  background: { kind: 'solid' | 'gradient' | 'blur'; color: string; secondaryColor: string; angleDegrees: number };
  cornerRadius: number;
  shadow: boolean;
  safeArea: SafeArea;
  contentFrame?: NormalizedRect | null;
};

export type OutputVersion = VideoOutputVersion & {
  canvas: OutputCanvas;
  cameraAnchor: 'content' | 'canvas';
  shortcutAnchor: 'content' | 'canvas';
  camera?: VideoCameraLayer | null;
  cameraAvoidsPointer?: boolean;
  captionStyle?: CaptionStyle | null;
};

export const STANDARD_CAPTION_STYLE: CaptionStyle = { rect: { x: 0.08, y: 0.78, width: 0.84, height: 0.14 }, fontScale: 0.045 };
export const VERTICAL_CAPTION_STYLE: CaptionStyle = { rect: { x: 0.08, y: 0.7, width: 0.8, height: 0.13 }, fontScale: 0.03 };

const PRESET_SIZES: Partial<Record<VersionPreset, [number, number]>> = {
  landscape16x9: [1920, 1080],
  portrait9x16: [1080, 1920],
  square: [1080, 1080],
  portrait4x5: [1080, 1350],
};

let versionCounter = 0;

/** A fresh version identifier: a UUID where the page offers them. */
export function newVersionId(): string {
  const crypto = globalThis.crypto as Crypto | undefined;
  if (crypto && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  versionCounter += 1;
  return `output-${versionCounter}`;
}

const encoder = new TextEncoder();

/** The name as stored: trimmed, control characters dropped, at most 60 UTF-8 bytes. */
export function sanitizeVersionName(name: string): string {
  let result = '';
  let bytes = 0;
  for (const character of name.trim()) {
    if ((character.codePointAt(0) ?? 0) < 32) continue;
    const size = encoder.encode(character).length;
    if (bytes + size > MAX_NAME_BYTES) break;
    result += character;
    bytes += size;
  }
  return result.trim() === '' ? 'Output' : result;
}

export function versionsOf(project: VideoEditProject): OutputVersion[] {
  return (project.outputVersions ?? []) as OutputVersion[];
}

export function activeVersion(project: VideoEditProject): OutputVersion | undefined {
  const versions = versionsOf(project);
  return versions.find((v) => v.id === project.activeOutputId) ?? versions[0];
}

/** The camera layer the preview and export draw: the active version's, else the project's. */
export function cameraInEffect(project: VideoEditProject): VideoCameraLayer | null {
  return activeVersion(project)?.camera ?? project.camera ?? null;
}

export function newVersion(
  project: Pick<VideoEditProject, 'source' | 'crop'>,
  preset: VersionPreset,
  name: string,
  newId: () => string = newVersionId,
): OutputVersion {
  const cropped = croppedSize(project);
  const [widthPixels, heightPixels] = PRESET_SIZES[preset] ?? [cropped.width, cropped.height];
  return {
    id: newId(),
    name: sanitizeVersionName(name),
    canvas: {
      preset,
      widthPixels,
      heightPixels,
      contentMode: 'fit',
      manualScale: 1,
      offsetX: 0,
      offsetY: 0,
      padding: preset === 'original' ? 0 : 0.04,
      background: { kind: 'solid', color: '#111827FF', secondaryColor: '#334155FF', angleDegrees: 135 },
      cornerRadius: 0,
      shadow: false,
      safeArea: 'none',
    },
    cameraAnchor: 'content',
    shortcutAnchor: 'canvas',
  };
}

function raised(before: VideoEditProject, after: VideoEditProject): VideoEditProject {
  return { ...after, revision: before.revision + 1 };
}

function checked(before: VideoEditProject, after: VideoEditProject): VideoEditProject {
  const next = raised(before, after);
  return isProjectValid(next) ? next : before;
}

function withVersions(project: VideoEditProject, versions: OutputVersion[], activeOutputId: string | undefined): VideoEditProject {
  const next: VideoEditProject = { ...project, outputVersions: versions };
  if (activeOutputId === undefined) delete next.activeOutputId;
  else next.activeOutputId = activeOutputId;
  return next;
}

/**
 * The project with its first version, "Current version" at the cropped size,
 * when it has none. `currentName` is the catalog text in the user's language.
 */
export function ensureVersions(project: VideoEditProject, currentName: string, newId: () => string = newVersionId): VideoEditProject {
  if (versionsOf(project).length > 0) return project;
  const first = newVersion(project, 'original', currentName, newId);
  return raised(project, withVersions(project, [first], first.id));
}

export function selectVersion(project: VideoEditProject, id: string): VideoEditProject {
  if (!versionsOf(project).some((v) => v.id === id) || project.activeOutputId === id) return project;
  return raised(project, { ...project, activeOutputId: id });
}

export type VersionChange = (version: OutputVersion) => OutputVersion;

function replaceVersion(project: VideoEditProject, id: string, change: VersionChange): VideoEditProject | null {
  const versions = versionsOf(project);
  const index = versions.findIndex((v) => v.id === id);
  const version = versions[index];
  if (!version) return null;
  const changed = change(version);
  if (JSON.stringify(changed) === JSON.stringify(version)) return null;
  return withVersions(project, versions.map((v, i) => (i === index ? changed : v)), project.activeOutputId);
}

export function updateVersion(project: VideoEditProject, id: string, change: VersionChange): VideoEditProject {
  const next = replaceVersion(project, id, change);
  return next ? raised(project, next) : project;
}

export function addVersion(project: VideoEditProject, preset: VersionPreset, name: string, newId: () => string = newVersionId): VideoEditProject {
  const versions = versionsOf(project);
  if (versions.length >= MAX_VERSIONS) return project;
  const added = newVersion(project, preset, name, newId);
  return raised(project, withVersions(project, [...versions, added], added.id));
}

export function duplicateVersion(project: VideoEditProject, newId: () => string = newVersionId): VideoEditProject {
  const versions = versionsOf(project);
  const active = activeVersion(project);
  if (!active || versions.length >= MAX_VERSIONS) return project;
  const copy: OutputVersion = { ...structuredClone(active), id: newId(), name: sanitizeVersionName(`${active.name} Copy`) };
  return raised(project, withVersions(project, [...versions, copy], copy.id));
}

export function removeVersion(project: VideoEditProject, id: string): VideoEditProject {
  const versions = versionsOf(project);
  if (versions.length < 2 || !versions.some((v) => v.id === id)) return project;
  const rest = versions.filter((v) => v.id !== id);
  const active = project.activeOutputId;
  const keepActive = active !== undefined && active !== id && rest.some((v) => v.id === active);
  return raised(project, withVersions(project, rest, keepActive ? active : rest[0]?.id));
}

/** Ensures versions, then changes the active one; both are taken together or not at all. */
export function updateActiveVersion(
  project: VideoEditProject,
  change: VersionChange,
  currentName: string,
  newId: () => string = newVersionId,
): VideoEditProject {
  const ensured = ensureVersions(project, currentName, newId);
  const active = activeVersion(ensured);
  if (!active) return project;
  const next = replaceVersion(ensured, active.id, change);
  if (!next) return ensured === project ? project : checked(project, ensured);
  return checked(project, next);
}

export function withSafeArea(safeArea: SafeArea): VersionChange {
  return (version) => ({
    ...version,
    canvas: { ...version.canvas, safeArea },
    captionStyle: structuredClone(safeArea === 'verticalVideo' ? VERTICAL_CAPTION_STYLE : STANDARD_CAPTION_STYLE),
  });
}

export function setSafeArea(project: VideoEditProject, safeArea: SafeArea, currentName: string, newId: () => string = newVersionId): VideoEditProject {
  return updateActiveVersion(project, withSafeArea(safeArea), currentName, newId);
}

/** Puts the framing back to showing the whole screen. */
export const fitFullScreen: VersionChange = (version) => ({
  ...version,
  canvas: { ...version.canvas, contentMode: 'fit', manualScale: 1, offsetX: 0, offsetY: 0 },
});
