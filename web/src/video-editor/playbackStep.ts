// One step of preview playback: what a presented media time means on the
// output timeline. The video plays the source; at a span's source end it must
// hop to the next span before a frame from the cut passage can be reported.
import type { OutputSpan } from './timeMapping';

export type PlaybackStep =
  | { kind: 'report'; outputMs: number }
  | { kind: 'hop'; index: number; seekMs: number; rate: number; outputMs: number }
  | { kind: 'end'; outputMs: number }
  | { kind: 'ignore' };

/**
 * `aheadMs`: how far before its source end a span counts as played. One frame
 * ahead, the hop starts while the span's last frame is on screen, so the first
 * frame of the cut passage is never presented.
 */
export function playbackStep(spans: readonly OutputSpan[], index: number, mediaMs: number, aheadMs = 0): PlaybackStep {
  const span = spans[index];
  if (!span) return { kind: 'ignore' };
  if (mediaMs + aheadMs >= span.sourceEndMs) {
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
