// Output time is the time of the edited video: clips play one after another
// from 0, each at its own rate. Source time is the time in recording.mp4.
import type {
  RecordingMarker,
  TimedInteractionEvent,
  TimelineMarker,
  VideoEditClip,
  VideoEditProject,
  VideoInteractionEvent,
} from './types';

export type OutputSpan = {
  clipId: string;
  outputStartMs: number;
  outputEndMs: number;
  sourceStartMs: number;
  sourceEndMs: number;
  rate: number;
};

export function clipOutputDuration(clip: Pick<VideoEditClip, 'sourceStartMs' | 'sourceEndMs' | 'rate'>): number {
  return Math.round((clip.sourceEndMs - clip.sourceStartMs) / clip.rate);
}

export function outputSpans(clips: readonly VideoEditClip[]): OutputSpan[] {
  const spans: OutputSpan[] = [];
  let start = 0;
  for (const clip of clips) {
    const end = start + clipOutputDuration(clip);
    spans.push({
      clipId: clip.id,
      outputStartMs: start,
      outputEndMs: end,
      sourceStartMs: clip.sourceStartMs,
      sourceEndMs: clip.sourceEndMs,
      rate: clip.rate,
    });
    start = end;
  }
  return spans;
}

export function spansDuration(spans: readonly OutputSpan[]): number {
  return spans.length === 0 ? 0 : (spans[spans.length - 1] as OutputSpan).outputEndMs;
}

export function outputDuration(project: Pick<VideoEditProject, 'clips'>): number {
  return spansDuration(outputSpans(project.clips));
}

export type SourcePosition = { sourceMs: number; clipId: string; rate: number };

export function outputToSource(spans: readonly OutputSpan[], timeMs: number): SourcePosition | undefined {
  const last = spans[spans.length - 1];
  if (!last || !Number.isFinite(timeMs) || timeMs < 0 || timeMs > last.outputEndMs) return undefined;
  if (timeMs === last.outputEndMs) {
    return { sourceMs: Math.max(last.sourceStartMs, last.sourceEndMs - 1), clipId: last.clipId, rate: last.rate };
  }
  const span = spans.find((s) => timeMs >= s.outputStartMs && timeMs < s.outputEndMs);
  if (!span) return undefined;
  const sourceMs = Math.min(span.sourceEndMs - 1, Math.round(span.sourceStartMs + (timeMs - span.outputStartMs) * span.rate));
  return { sourceMs, clipId: span.clipId, rate: span.rate };
}

export function sourceToOutput(spans: readonly OutputSpan[], sourceMs: number): number | undefined {
  const span = spans.find((s) => sourceMs >= s.sourceStartMs && sourceMs < s.sourceEndMs);
  if (!span) return undefined;
  return Math.round(span.outputStartMs + (sourceMs - span.sourceStartMs) / span.rate);
}

export function markersOnOutput(spans: readonly OutputSpan[], markers: readonly RecordingMarker[]): TimelineMarker[] {
  const placed: TimelineMarker[] = [];
  for (const marker of markers) {
    const timeMs = sourceToOutput(spans, marker.timestampMs);
    if (timeMs === undefined) continue;
    placed.push({ id: marker.id, timeMs, kind: marker.kind ?? 'normal', label: marker.label ?? null });
  }
  return placed;
}

export type OutputInteractionEvents = {
  cursor: TimedInteractionEvent[];
  click: TimedInteractionEvent[];
  shortcut: TimedInteractionEvent[];
};

/**
 * Places recorded events on the output timeline. Events come in recording
 * order and clips never overlap in source order, so one walk over both lists
 * suffices; an event in a trimmed-away passage is dropped.
 */
export function eventsOnOutput(spans: readonly OutputSpan[], events: readonly VideoInteractionEvent[]): OutputInteractionEvents {
  const result: OutputInteractionEvents = { cursor: [], click: [], shortcut: [] };
  let index = 0;
  for (const event of events) {
    const s = event.timestampMs;
    while (index < spans.length && s >= (spans[index] as OutputSpan).sourceEndMs) index++;
    const span = spans[index];
    if (!span) break;
    if (s < span.sourceStartMs) continue;
    const length = span.outputEndMs - span.outputStartMs;
    const outputMs = span.outputStartMs + Math.min(length - 1, Math.round((s - span.sourceStartMs) / span.rate));
    const list = result[event.kind as keyof OutputInteractionEvents];
    list?.push({ ...event, outputMs });
  }
  for (const list of Object.values(result)) list.sort((a, b) => a.outputMs - b.outputMs);
  return result;
}
