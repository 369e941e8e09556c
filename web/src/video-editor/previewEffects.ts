// What the preview draws at an output time: the effects in force, in the
// order the export stacks them, and the zoom that frames the picture.
import type { CaptionStyle, OutputVersion } from './outputVersions';
import type { NormalizedPoint, VideoEditEffect } from './types';

const KIND_RANK: Record<string, number> = {
  freeze: 0,
  zoom: 1,
  redaction: 2,
  highlight: 3,
  rectangle: 4,
  ellipse: 4,
  arrow: 5,
  text: 6,
  number: 7,
  interaction: 8,
};
const rank = (e: VideoEditEffect) => KIND_RANK[e.kind] ?? 9;

/** The effects with start ≤ t < end, hidden texts left out, by kind and then project order. */
export function effectsAt(effects: readonly VideoEditEffect[], timeMs: number): VideoEditEffect[] {
  return effects
    .filter((e) => e.startMs <= timeMs && timeMs < e.endMs && !(e.kind === 'text' && e.visible === false))
    .map((e, index) => ({ e, index }))
    .sort((a, b) => rank(a.e) - rank(b.e) || a.index - b.index)
    .map(({ e }) => e);
}

export const isCaption = (e: VideoEditEffect) => e.kind === 'text' && (e.id.startsWith('caption-en-') || e.id.startsWith('caption-zh-'));

/** A caption takes the version's caption style and sits on the canvas. */
export function styledText(effect: VideoEditEffect, version: OutputVersion | undefined): VideoEditEffect {
  const style: CaptionStyle | null | undefined = version?.captionStyle;
  if (!isCaption(effect) || !style) return effect;
  return { ...effect, rect: { ...style.rect }, fontScale: style.fontScale, anchor: 'canvas' };
}

export function smoothStep(x: number): number {
  const v = Math.min(1, Math.max(0, x));
  return v * v * (3 - 2 * v);
}

export type ZoomEffect = VideoEditEffect & { center: NormalizedPoint; scale: number; followCursor?: boolean };

/** The zoom's scale at t: it eases in and out over min(250 ms, half its length). */
export function zoomScaleAt(zoom: Pick<ZoomEffect, 'startMs' | 'endMs' | 'scale'>, timeMs: number): number {
  if (timeMs < zoom.startMs || timeMs >= zoom.endMs) return 1;
  const ramp = Math.min(250, (zoom.endMs - zoom.startMs) / 2);
  const strength = Math.min(smoothStep((timeMs - zoom.startMs) / ramp), smoothStep((zoom.endMs - timeMs) / ramp));
  return 1 + (zoom.scale - 1) * strength;
}

/** A point p of the content is shown at scale × p + (x, y), top-left origin. */
export type ZoomTransform = { scale: number; x: number; y: number };

export const IDENTITY: ZoomTransform = { scale: 1, x: 0, y: 0 };

/** A zoom about its centre: the centre stays put, so a centre in a corner zooms into that corner. */
export function centredZoom(zoom: Pick<ZoomEffect, 'startMs' | 'endMs' | 'scale' | 'center'>, timeMs: number): ZoomTransform {
  const s = zoomScaleAt(zoom, timeMs);
  return { scale: s, x: zoom.center.x * (1 - s), y: zoom.center.y * (1 - s) };
}

export const applyZoom = (t: ZoomTransform, p: NormalizedPoint): NormalizedPoint => ({ x: t.scale * p.x + t.x, y: t.scale * p.y + t.y });

const lastZoom = (active: readonly VideoEditEffect[]) => active.filter((e) => e.kind === 'zoom').at(-1) as ZoomEffect | undefined;

export type FrameZoom = { zoom: ZoomEffect | null; follow: boolean; evaluationMs: number };

/**
 * The zoom that frames the picture at t. Inside a freeze the picture holds
 * still, so a following zoom is read at the freeze's camera time; a following
 * zoom that only starts inside the freeze does not apply.
 */
export function frameZoom(effects: readonly VideoEditEffect[], timeMs: number, cameraTimeMs: number): FrameZoom {
  const atT = lastZoom(effectsAt(effects, timeMs));
  const atCamera = lastZoom(effectsAt(effects, cameraTimeMs));
  if (atCamera?.followCursor === true) return { zoom: atCamera, follow: true, evaluationMs: cameraTimeMs };
  if (!atT) return { zoom: null, follow: false, evaluationMs: timeMs };
  if (atT.followCursor !== true) return { zoom: atT, follow: false, evaluationMs: timeMs };
  if (cameraTimeMs === timeMs) return { zoom: atT, follow: true, evaluationMs: timeMs };
  return { zoom: null, follow: false, evaluationMs: timeMs };
}
