// Captions are text effects whose identifier names their language. Each edit
// returns the project it was given when the change is refused or changes
// nothing, else a new project one revision higher; callers compare by identity.
import { MIN_PIECE_MS } from './clipEdits';
import { isProjectValid } from './projectCheck';
import { outputSpans } from './timeMapping';
import type { AudioRole, CaptionResult, VideoEditEffect, VideoEditProject } from './types';
import type { CaptionLanguage } from './videoEditorClient';

export const CAPTION_PREFIX: Record<CaptionLanguage, string> = { 'zh-CN': 'caption-zh-', 'en-US': 'caption-en-' };
export const MAX_EFFECTS = 2048;
const MAX_CUES = 2048;
const MAX_CUE_CODE_POINTS = 200;
/** A merge reaches across at most this much silence. */
export const MERGE_GAP_MS = 1000;

export const CAPTION_STYLE = {
  rect: { x: 0.08, y: 0.78, width: 0.84, height: 0.14 },
  color: '#FFFFFFFF',
  backgroundColor: '#000000FF',
  fontScale: 0.045,
} as const;

// The line feed is the one control character a caption may hold.
const FORBIDDEN_CONTROL = /[\u0000-\u0009\u000B-\u001F\u007F-\u009F]/;

export const isCaption = (effect: VideoEditEffect): boolean =>
  effect.kind === 'text' && Object.values(CAPTION_PREFIX).some((prefix) => effect.id.startsWith(prefix));

const captionText = (effect: VideoEditEffect): string => (typeof effect.text === 'string' ? effect.text : '');

/** The captions in start order. */
export function captionsOf(project: VideoEditProject): VideoEditEffect[] {
  return project.overlays.filter(isCaption).sort((a, b) => a.startMs - b.startMs || a.endMs - b.endMs);
}

const uuid = () => globalThis.crypto.randomUUID();

function prefixOf(effect: VideoEditEffect): string {
  return effect.id.startsWith(CAPTION_PREFIX['zh-CN']) ? CAPTION_PREFIX['zh-CN'] : CAPTION_PREFIX['en-US'];
}

/** Accepts a new effect list when its captions stay well formed and the whole project passes the check. */
export function withCaptionChange(project: VideoEditProject, overlays: VideoEditEffect[]): VideoEditProject {
  if (overlays.length > MAX_EFFECTS) return project;
  if (overlays.some((e) => isCaption(e) && FORBIDDEN_CONTROL.test(captionText(e)))) return project;
  const next = { ...project, overlays, revision: project.revision + 1 };
  return isProjectValid(next) ? next : project;
}

type Cue = { startMs: number; endMs: number; text: string };

function cuesAcceptable(result: CaptionResult, sourceDurationMs: number): boolean {
  const cues: unknown = result.cues;
  if (!Array.isArray(cues) || cues.length < 1 || cues.length > MAX_CUES) return false;
  let previousEnd = -Infinity;
  for (const cue of cues as Cue[]) {
    if (typeof cue !== 'object' || cue === null) return false;
    const { startMs, endMs, text } = cue;
    if (!Number.isInteger(startMs) || !Number.isInteger(endMs) || startMs < 0 || startMs >= endMs || endMs > sourceDurationMs) return false;
    if (typeof text !== 'string' || text.trim() === '' || Array.from(text).length > MAX_CUE_CODE_POINTS || FORBIDDEN_CONTROL.test(text)) return false;
    if (startMs < previousEnd) return false;
    previousEnd = endMs;
  }
  return true;
}

/**
 * The captions of a recognition result on the output timeline: each cue is cut
 * to every clip that keeps the chosen role audible, in clip order. The result
 * replaces all captions; a result that yields no caption leaves the project as it was.
 */
export function applyCaptionResult(
  project: VideoEditProject,
  result: CaptionResult,
  language: CaptionLanguage,
  role: AudioRole | null,
  newId: () => string = uuid,
): VideoEditProject {
  if (result.status !== 'ready' || !cuesAcceptable(result, project.source.durationMs)) return project;
  const spans = outputSpans(project.clips);
  const captions: VideoEditEffect[] = [];
  project.clips.forEach((clip, index) => {
    const span = spans[index];
    if (!span || clip.volume === 0 || (role !== null && clip.mutedRoles.includes(role))) return;
    for (const cue of result.cues) {
      const from = Math.max(cue.startMs, clip.sourceStartMs);
      const to = Math.min(cue.endMs, clip.sourceEndMs);
      if (to <= from) continue;
      const startMs = span.outputStartMs + Math.round((from - clip.sourceStartMs) / clip.rate);
      const endMs = span.outputStartMs + Math.round((to - clip.sourceStartMs) / clip.rate);
      if (endMs - startMs < MIN_PIECE_MS) continue;
      captions.push({
        id: CAPTION_PREFIX[language] + newId(),
        kind: 'text',
        startMs,
        endMs,
        text: cue.text.trim(),
        rect: { ...CAPTION_STYLE.rect },
        color: CAPTION_STYLE.color,
        backgroundColor: CAPTION_STYLE.backgroundColor,
        fontScale: CAPTION_STYLE.fontScale,
        visible: true,
        anchor: 'canvas',
      });
    }
  });
  if (captions.length === 0) return project;
  return withCaptionChange(project, [...project.overlays.filter((e) => !isCaption(e)), ...captions]);
}

const overlapsAnother = (project: VideoEditProject, changed: VideoEditEffect): boolean =>
  captionsOf(project).some((c) => c.id !== changed.id && c.startMs < changed.endMs && changed.startMs < c.endMs);

function replaceCaption(project: VideoEditProject, changed: VideoEditEffect): VideoEditProject {
  const before = project.overlays.find((e) => e.id === changed.id);
  if (!before || !isCaption(before) || JSON.stringify(before) === JSON.stringify(changed) || overlapsAnother(project, changed)) return project;
  return withCaptionChange(
    project,
    project.overlays.map((e) => (e.id === changed.id ? changed : e)),
  );
}

export function editCaptionText(project: VideoEditProject, id: string, text: string): VideoEditProject {
  const caption = project.overlays.find((e) => e.id === id);
  return caption ? replaceCaption(project, { ...caption, text }) : project;
}

/** Times in milliseconds on the output timeline. */
export function editCaptionTimes(project: VideoEditProject, id: string, startMs: number, endMs: number): VideoEditProject {
  const caption = project.overlays.find((e) => e.id === id);
  if (!caption || !Number.isFinite(startMs) || !Number.isFinite(endMs)) return project;
  return replaceCaption(project, { ...caption, startMs: Math.round(startMs), endMs: Math.round(endMs) });
}

/**
 * Splits a caption at a code-point position of its text: the time is shared
 * out in proportion to the text, and the second part gets a new identifier of
 * the same language.
 */
export function splitCaption(project: VideoEditProject, id: string, position: number | null, newId: () => string = uuid): VideoEditProject {
  const caption = project.overlays.find((e) => e.id === id);
  if (!caption || !isCaption(caption)) return project;
  const chars = Array.from(captionText(caption));
  if (chars.length < 2) return project;
  const at = position === null ? Math.floor(chars.length / 2) : Math.min(chars.length, Math.max(0, Math.round(position)));
  const first = chars.slice(0, at).join('').trim();
  const second = chars.slice(at).join('').trim();
  if (first === '' || second === '') return project;
  const splitMs = caption.startMs + Math.round(((caption.endMs - caption.startMs) * at) / chars.length);
  if (splitMs - caption.startMs < MIN_PIECE_MS || caption.endMs - splitMs < MIN_PIECE_MS) return project;
  const head: VideoEditEffect = { ...caption, text: first, endMs: splitMs };
  const tail: VideoEditEffect = { ...caption, id: prefixOf(caption) + newId(), text: second, startMs: splitMs };
  const overlays = project.overlays.flatMap((e) => (e.id === id ? [head, tail] : [e]));
  return withCaptionChange(project, overlays);
}

/** Joins a caption with the one after it when the silence between them is short. */
export function mergeWithNext(project: VideoEditProject, id: string): VideoEditProject {
  const captions = captionsOf(project);
  const index = captions.findIndex((c) => c.id === id);
  const caption = captions[index];
  const next = captions[index + 1];
  if (!caption || !next || next.startMs - caption.endMs > MERGE_GAP_MS) return project;
  const joiner = prefixOf(caption) === CAPTION_PREFIX['zh-CN'] ? '' : ' ';
  const merged: VideoEditEffect = { ...caption, text: captionText(caption) + joiner + captionText(next), endMs: next.endMs };
  const overlays = project.overlays.filter((e) => e.id !== next.id).map((e) => (e.id === id ? merged : e));
  return withCaptionChange(project, overlays);
}

export function setCaptionsVisible(project: VideoEditProject, visible: boolean): VideoEditProject {
  if (!project.overlays.some((e) => isCaption(e) && e.visible !== visible)) return project;
  return withCaptionChange(
    project,
    project.overlays.map((e) => (isCaption(e) ? { ...e, visible } : e)),
  );
}

/** Replaces every occurrence of a term in all caption texts; the replacement must not be blank. */
export function replaceInCaptions(project: VideoEditProject, term: string, replacement: string): VideoEditProject {
  if (term === '' || replacement.trim() === '') return project;
  let changed = false;
  const overlays = project.overlays.map((e) => {
    if (!isCaption(e) || !captionText(e).includes(term)) return e;
    changed = true;
    return { ...e, text: captionText(e).split(term).join(replacement) };
  });
  return changed ? withCaptionChange(project, overlays) : project;
}

export function removeCaptions(project: VideoEditProject): VideoEditProject {
  if (!project.overlays.some(isCaption)) return project;
  return withCaptionChange(
    project,
    project.overlays.filter((e) => !isCaption(e)),
  );
}

/** Where "Preview caption" seeks: a little into the caption, never past its middle. */
export const captionPreviewTime = (caption: Pick<VideoEditEffect, 'startMs' | 'endMs'>): number =>
  caption.startMs + Math.min(250, Math.floor((caption.endMs - caption.startMs) / 2));
