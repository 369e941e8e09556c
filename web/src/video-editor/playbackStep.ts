// One step of preview playback: what a presented media time means on the
// output timeline. The video plays the source; at a span's source end it must
// hop to the next span before a frame from the cut passage can be reported.
import type { OutputSpan } from './timeMapping';

export type PlaybackStep =
  | { kind: 'report'; outputMs: number }
  | { kind: 'hop'; index: number; seekMs: number; rate: number; outputMs: number }
  | { kind: 'end'; outputMs: number }
  | { kind: 'ignore' };

export function playbackStep(spans: readonly OutputSpan[], index: number, mediaMs: number): PlaybackStep {
  const span = spans[index];
  if (!span) return { kind: 'ignore' };
  if (mediaMs >= span.sourceEndMs) {
    const next = spans[index + 1];
    if (!next) return { kind: 'end', outputMs: span.outputEndMs };
    return { kind: 'hop', index: index + 1, seekMs: next.sourceStartMs, rate: next.rate, outputMs: next.outputStartMs };
  }
  // Right after a seek the element may still report a time before the span.
  if (mediaMs < span.sourceStartMs) return { kind: 'ignore' };
  return { kind: 'report', outputMs: Math.round(span.outputStartMs + (mediaMs - span.sourceStartMs) / span.rate) };
}

/** The element volume for a clip: silent when every track is muted; above 1 needs a gain stage. */
export function clipVolume(volume: number, mutedRoles: readonly string[], trackRoles: readonly string[]): number {
  if (trackRoles.length > 0 && trackRoles.every((role) => mutedRoles.includes(role))) return 0;
  return Math.min(2, Math.max(0, volume));
}
