// The tools of the creator rail, in rail order, each with the condition under
// which the project offers it. The panels themselves are chosen by the view.
import type { MessageKey } from '../i18n';
import type { EditorIconName } from '../shared/widgets';
import { isCaption } from './captionRules';
import { cursorRestylable } from './mouseEffects';
import { cameraInEffect } from './outputVersions';
import type { RejectedRange, VideoEditProject, VideoInteractionEvent } from './types';

export type ToolId = 'captions' | 'audio' | 'focus' | 'camera' | 'appearance' | 'versions' | 'retakes';

export type ToolContext = {
  project: VideoEditProject;
  events: readonly VideoInteractionEvent[];
  rejectedRanges: readonly RejectedRange[];
};

export type CreatorTool = {
  id: ToolId;
  title: MessageKey;
  label: MessageKey;
  icon: EditorIconName;
  shown(context: ToolContext): boolean;
};

const hasRole = (project: VideoEditProject, role: string) => project.source.audioTracks.some((t) => t.role === role);

export const CREATOR_TOOLS: readonly CreatorTool[] = [
  {
    id: 'captions',
    title: 'editor.captions',
    label: 'editor.tool.captions',
    icon: 'text',
    shown: ({ project }) => project.source.audioTracks.length > 0 || project.overlays.some(isCaption),
  },
  { id: 'audio', title: 'editor.narration', label: 'editor.tool.audio', icon: 'audio', shown: ({ project }) => hasRole(project, 'microphone') },
  { id: 'focus', title: 'editor.autoFocus', label: 'editor.tool.focus', icon: 'focus', shown: () => true },
  { id: 'camera', title: 'editor.cameraComposition', label: 'editor.tool.camera', icon: 'camera', shown: ({ project }) => cameraInEffect(project) !== null },
  {
    id: 'appearance',
    title: 'recording.appearance',
    label: 'editor.tool.appearance',
    icon: 'pen',
    shown: ({ project, events }) => cameraInEffect(project)?.visible === true || cursorRestylable(project, events),
  },
  { id: 'versions', title: 'editor.outputVersions', label: 'editor.tool.versions', icon: 'film', shown: () => true },
  { id: 'retakes', title: 'editor.retakes', label: 'editor.tool.retakes', icon: 'undo', shown: ({ rejectedRanges }) => rejectedRanges.length > 0 },
];

export const shownTools = (context: ToolContext): CreatorTool[] => CREATOR_TOOLS.filter((tool) => tool.shown(context));
