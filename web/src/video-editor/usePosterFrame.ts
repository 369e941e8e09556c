// The still shown over the preview before anything plays: the first frame
// of the edit, taken once per source as soon as the paused media shows it.
// It goes away for good when playback starts, the playhead leaves 0, or an
// edit moves the start of the edit to another frame.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { untaggedJpeg } from './untaggedJpeg';

export const POSTER_QUALITY = 0.82;
/** How close the media must be to the playhead's source time to count as showing it. */
const SAME_FRAME_MS = 15;

/** The element's current frame as a JPEG data URL; null where it cannot be read. */
export function captureFrame(element: HTMLVideoElement): string | null {
  const { videoWidth: width, videoHeight: height } = element;
  if (!width || !height) return null;
  try {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d', { alpha: false });
    if (!context) return null;
    context.drawImage(element, 0, 0, width, height);
    return untaggedJpeg(canvas.toDataURL('image/jpeg', POSTER_QUALITY));
  } catch {
    // A tainted canvas: the media came without CORS.
    return null;
  }
}

export type PosterOptions = {
  video: RefObject<HTMLVideoElement | null>;
  mediaUrl: string;
  playing: boolean;
  playheadMs: number;
  /** The source time the playhead maps to; the poster must be of that frame, never of a cut one. */
  sourceMs: number | null;
};

/** The poster's URL and the handler to call when the media is ready or done seeking. */
export function usePosterFrame({ video, mediaUrl, playing, playheadMs, sourceMs }: PosterOptions) {
  const [poster, setPoster] = useState<{ source: string; sourceMs: number; url: string } | null>(null);
  const made = useRef<string | null>(null);
  const latest = useRef({ mediaUrl, playing, playheadMs, sourceMs });
  latest.current = { mediaUrl, playing, playheadMs, sourceMs };

  const capture = useCallback(() => {
    const element = video.current;
    const now = latest.current;
    if (!element || now.playing || now.playheadMs !== 0 || now.sourceMs === null || made.current === now.mediaUrl) return;
    if (element.seeking || Math.abs(element.currentTime * 1000 - now.sourceMs) > SAME_FRAME_MS) return;
    made.current = now.mediaUrl;
    const url = captureFrame(element);
    if (url) setPoster({ source: now.mediaUrl, sourceMs: now.sourceMs, url });
  }, [video]);

  const stale = poster !== null && (playing || playheadMs !== 0 || poster.sourceMs !== sourceMs);
  useEffect(() => {
    if (stale) setPoster(null);
  }, [stale]);

  return { url: poster && !stale && poster.source === mediaUrl ? poster.url : null, capture };
}
