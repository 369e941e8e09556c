// Plays the source through the edit: seeks into the span under the playhead,
// hops span to span at each clip's rate and reports output time. Frames come
// from requestVideoFrameCallback where the engine offers it, else from
// animation frames.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { clipVolume, playbackStep } from './playbackStep';
import type { OutputSpan } from './timeMapping';
import type { VideoEditClip } from './types';

export type MediaStatus = 'loading' | 'ready' | 'error';

/** The editor's clock hears from playback at most this often. */
const REPORT_MS = 50;

export type PreviewPlaybackOptions = {
  video: RefObject<HTMLVideoElement | null>;
  spans: readonly OutputSpan[];
  clips: readonly VideoEditClip[];
  trackRoles: readonly string[];
  playheadMs: number;
  durationMs: number;
  onPlayhead(timeMs: number): void;
  onPlaybackError(): void;
};

type FrameVideo = HTMLVideoElement & { requestVideoFrameCallback?(cb: () => void): number; cancelVideoFrameCallback?(id: number): void };

export function usePreviewPlayback({ video, spans, clips, trackRoles, playheadMs, durationMs, onPlayhead, onPlaybackError }: PreviewPlaybackOptions) {
  const [playing, setPlaying] = useState(false);
  const [status, setStatus] = useState<MediaStatus>('loading');
  const index = useRef(0);
  const lastReport = useRef(0);
  const latest = useRef({ spans, clips, trackRoles, playheadMs, durationMs, onPlayhead, onPlaybackError });
  latest.current = { spans, clips, trackRoles, playheadMs, durationMs, onPlayhead, onPlaybackError };

  const applyClip = useCallback(
    (element: HTMLVideoElement, spanIndex: number) => {
      const { spans: s, clips: c, trackRoles: roles } = latest.current;
      const span = s[spanIndex];
      const clip = c.find((candidate) => candidate.id === span?.clipId);
      if (!span || !clip) return;
      element.playbackRate = span.rate;
      // Without a gain stage the element cannot play louder than its source.
      element.volume = Math.min(1, clipVolume(clip.volume, clip.mutedRoles, roles));
      element.muted = element.volume === 0;
    },
    [],
  );

  const pause = useCallback(() => {
    video.current?.pause();
    setPlaying(false);
  }, [video]);

  const play = useCallback(async () => {
    const element = video.current;
    const { spans: s, playheadMs: at, durationMs: duration } = latest.current;
    if (!element || status !== 'ready') return;
    const start = at >= duration ? 0 : at;
    const spanIndex = s.findIndex((span) => start >= span.outputStartMs && start < span.outputEndMs);
    const span = s[spanIndex];
    if (!span) return;
    index.current = spanIndex;
    element.currentTime = (span.sourceStartMs + (start - span.outputStartMs) * span.rate) / 1000;
    applyClip(element, spanIndex);
    latest.current.onPlayhead(start);
    try {
      await element.play();
      setPlaying(true);
    } catch {
      setPlaying(false);
      setStatus('error');
      latest.current.onPlaybackError();
    }
  }, [video, status, applyClip]);

  const toggle = useCallback(() => (playing ? pause() : void play()), [playing, pause, play]);

  useEffect(() => {
    const element = video.current as FrameVideo | null;
    if (!playing || !element) return;
    let active = true;
    let handle = 0;
    const perFrame = typeof element.requestVideoFrameCallback === 'function';
    const schedule = () => {
      handle = perFrame ? (element.requestVideoFrameCallback as (cb: () => void) => number).call(element, tick) : requestAnimationFrame(tick);
    };
    const tick = () => {
      if (!active) return;
      const step = playbackStep(latest.current.spans, index.current, element.currentTime * 1000);
      if (step.kind === 'hop') {
        index.current = step.index;
        element.currentTime = step.seekMs / 1000;
        applyClip(element, step.index);
        latest.current.onPlayhead(step.outputMs);
      } else if (step.kind === 'end') {
        element.pause();
        setPlaying(false);
        latest.current.onPlayhead(step.outputMs);
        return;
      } else if (step.kind === 'report' && Math.abs(step.outputMs - lastReport.current) >= REPORT_MS) {
        lastReport.current = step.outputMs;
        latest.current.onPlayhead(step.outputMs);
      }
      schedule();
    };
    schedule();
    return () => {
      active = false;
      if (perFrame) element.cancelVideoFrameCallback?.(handle);
      else cancelAnimationFrame(handle);
    };
  }, [playing, video, applyClip]);

  const markReady = useCallback(() => setStatus('ready'), []);
  const markError = useCallback(() => {
    video.current?.pause();
    setPlaying(false);
    setStatus('error');
  }, [video]);
  const retry = useCallback(() => {
    setStatus('loading');
    video.current?.load();
  }, [video]);

  return { playing, status, play, pause, toggle, markReady, markError, retry };
}
