// How smoothly one stretch of preview playback ran, for the diagnostics: the
// engine's own frame counters where they can be trusted, else the frames the
// preview saw presented (then dropped frames are unknown).

export type PlaybackSample = { durationMs: number; presentedFrames: number; droppedFrames: number | null };

/** The engine's counters at one instant: frames shown and frames dropped so far. */
export type QualityReading = { presented: number; dropped: number };

export const MIN_SAMPLE_MS = 1000;
export const MAX_SAMPLE_MS = 3_600_000;

type QualityVideo = HTMLVideoElement & { getVideoPlaybackQuality?(): { totalVideoFrames: number; droppedVideoFrames: number } };

/** The element's counters, or null where the engine keeps none or reports nonsense. */
export function readQuality(element: HTMLVideoElement): QualityReading | null {
  const read = (element as QualityVideo).getVideoPlaybackQuality;
  if (typeof read !== 'function') return null;
  try {
    const { totalVideoFrames: total, droppedVideoFrames: dropped } = read.call(element);
    if (!Number.isSafeInteger(total) || !Number.isSafeInteger(dropped) || dropped < 0 || total < dropped) return null;
    return { presented: total - dropped, dropped };
  } catch {
    return null;
  }
}

/**
 * The sample of a playback that ran `elapsedMs`; null when it was too short or
 * too long to say anything, or when no frame is known to have been shown.
 */
export function playbackSample(
  elapsedMs: number,
  start: QualityReading | null,
  end: QualityReading | null,
  countedFrames: number,
): PlaybackSample | null {
  const durationMs = Math.round(elapsedMs);
  if (!(durationMs >= MIN_SAMPLE_MS && durationMs <= MAX_SAMPLE_MS)) return null;
  if (start && end) {
    const presented = end.presented - start.presented;
    const dropped = end.dropped - start.dropped;
    // Counters reset by a reload run backwards; they say nothing about this playback.
    if (presented > 0 && dropped >= 0) return { durationMs, presentedFrames: presented, droppedFrames: dropped };
  }
  return countedFrames > 0 ? { durationMs, presentedFrames: countedFrames, droppedFrames: null } : null;
}
