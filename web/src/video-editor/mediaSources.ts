// The media-source switches of the header: the camera layer and one switch
// per audio role of the source, each over the whole timeline.
import { setRoleMuted } from './clipEdits';
import { changeCamera } from './cameraComposition';
import { cameraInEffect } from './outputVersions';
import { outputDuration } from './timeMapping';
import type { AudioRole, VideoEditProject } from './types';

/** A role is heard unless every clip mutes it. */
export function roleIncluded(project: VideoEditProject, role: AudioRole): boolean {
  return !project.clips.every((clip) => clip.mutedRoles.includes(role));
}

/** Mutes the role everywhere while some clip still plays it, else unmutes it everywhere. */
export function toggleRole(project: VideoEditProject, role: AudioRole): VideoEditProject {
  return setRoleMuted(project, role, roleIncluded(project, role), 0, outputDuration(project));
}

export function toggleCamera(project: VideoEditProject): VideoEditProject {
  const layer = cameraInEffect(project);
  return layer ? changeCamera(project, { ...layer, visible: !layer.visible }) : project;
}
