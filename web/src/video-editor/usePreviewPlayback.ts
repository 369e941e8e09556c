// Plays the source through the edit: seeks into the span under the playhead,
// hops span to span at each clip's rate and reports output time. Frames come
// from requestVideoFrameCallback where the engine offers it, else from
// animation frames.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { readyToPlay } from './firstPlay';
import { clipVolume, playbackStep } from './playbackStep';
import { playbackSample, readQuality, type PlaybackSample } from './playbackQuality';
import type { OutputSpan } from './timeMapping';
import type { VideoEditClip } from './types';

export type MediaStatus = 'loading' | 'ready' | 'error';

/** The editor's clock hears from playback at most this often. */
const REPORT_MS = 50;
/** A frame of the source until the presented frames tell otherwise, and the bounds of that estimate. */
const DEFAULT_FRAME_MS = 1000 / 30;
const MIN_FRAME_MS = 1000 / 120;
export const MAX_FRAME_MS = 1000 / 15;
/** Closer than this, the element is already where playback starts. */
const SEEK_TOLERANCE_S = 0.015;

export type PreviewPlaybackOptions = {
  video: RefObject<HTMLVideoElement | null>;
  spans: readonly OutputSpan[];
  clips: readonly VideoEditClip[];
  trackRoles: readonly string[];
  playheadMs: number;
  durationMs: number;
  onPlayhead(timeMs: number): void;
  onPlaybackError(): void;
  /** How smoothly a playback of 1 s to an hour ran, told when it stops. */
  onQuality?(sample: PlaybackSample): void;
};

type FrameMetadata = { mediaTime?: number };
/** A video whose engine may or may not report the frames it presents. */
export type FrameVideo = HTMLVideoElement & {
  requestVideoFrameCallback?(cb: (now: number, metadata?: FrameMetadata) => void): number;
  cancelVideoFrameCallback?(id: number): void;
};
type AudioTrackList = { length: number; [index: number]: { enabled: boolean } | undefined };
type TrackedVideo = HTMLVideoElement & { audioTracks?: AudioTrackList };

/** A Web Audio gain after the element, for clip volumes above 1; null where none can be made. */
type GainStage = { context: AudioContext; gain: GainNode };

function makeGainStage(element: HTMLVideoElement): GainStage | null {
  if (typeof AudioContext === 'undefined') return null;
  try {
    const context = new AudioContext();
    const gain = context.createGain();
    context.createMediaElementSource(element).connect(gain).connect(context.destination);
    return { context, gain };
  } catch {
    return null;
  }
}

export function usePreviewPlayback({ video, spans, clips, trackRoles, playheadMs, durationMs, onPlayhead, onPlaybackError, onQuality }: PreviewPlaybackOptions) {
  const [playing, setPlaying] = useState(false);
  const [status, setStatus] = useState<MediaStatus>('loading');
  const index = useRef(0);
  const lastReport = useRef(0);
  const latest = useRef({ spans, clips, trackRoles, playheadMs, durationMs, onPlayhead, onPlaybackError, onQuality });
  latest.current = { spans, clips, trackRoles, playheadMs, durationMs, onPlayhead, onPlaybackError, onQuality };

  // Made once, on the first clip that plays louder than its source: an element
  // routed through Web Audio is heard only through it from then on.
  const gainStage = useRef<{ element: HTMLVideoElement; stage: GainStage | null } | null>(null);
  useEffect(
    () => () => {
      void gainStage.current?.stage?.context.close().catch(() => {});
    },
    [],
  );

  const applyClip = useCallback(
    (element: HTMLVideoElement, spanIndex: number) => {
      const { spans: s, clips: c, trackRoles: roles } = latest.current;
      const span = s[spanIndex];
      const clip = c.find((candidate) => candidate.id === span?.clipId);
      if (!span || !clip) return;
      element.playbackRate = span.rate;
      // Where the engine lists the tracks, a muted role's track is turned off;
      // WebKitGTK offers one stream only, so there the clip volume decides.
      const tracks = (element as TrackedVideo).audioTracks;
      if (tracks && tracks.length === roles.length && roles.length > 1) {
        roles.forEach((role, i) => {
          const track = tracks[i];
          if (track) track.enabled = !(clip.mutedRoles as readonly string[]).includes(role);
        });
      }
      const volume = clipVolume(clip.volume, clip.mutedRoles, roles);
      if (volume > 1 && gainStage.current?.element !== element) gainStage.current = { element, stage: makeGainStage(element) };
      const stage = gainStage.current?.element === element ? gainStage.current.stage : null;
      if (stage) {
        void stage.context.resume().catch(() => {});
        stage.gain.gain.value = volume;
        element.volume = volume === 0 ? 0 : 1;
      } else {
        element.volume = Math.min(1, volume);
      }
      element.muted = volume === 0;
    },
    [],
  );

  // A paused preview holds no audio device; the next play resumes the graph.
  const suspendGraph = useCallback(() => {
    void gainStage.current?.stage?.context.suspend().catch(() => {});
  }, []);

  const pause = useCallback(() => {
    const element = video.current;
    element?.pause();
    suspendGraph();
    setPlaying(false);
    // The playhead is told where the picture stopped, not where the last
    // report left it: the next play then starts there without a seek.
    const step = element ? playbackStep(latest.current.spans, index.current, element.currentTime * 1000) : null;
    if (step?.kind === 'report') latest.current.onPlayhead(step.outputMs);
  }, [video, suspendGraph]);

  const play = useCallback(async () => {
    const element = video.current;
    const { spans: s, playheadMs: at, durationMs: duration } = latest.current;
    if (!element || status !== 'ready') return;
    const start = at >= duration ? 0 : at;
    const spanIndex = s.findIndex((span) => start >= span.outputStartMs && start < span.outputEndMs);
    const span = s[spanIndex];
    if (!span) return;
    index.current = spanIndex;
    await readyToPlay(element);
    // A paused preview already shows the frame under the playhead: seeking
    // there again would flush the prerolled pipeline and delay the start.
    const target = (span.sourceStartMs + (start - span.outputStartMs) * span.rate) / 1000;
    if (Math.abs(element.currentTime - target) > SEEK_TOLERANCE_S) element.currentTime = target;
    applyClip(element, spanIndex);
    latest.current.onPlayhead(start);
    try {
      const started = element.play();
      // The transport follows the element, not the promise: after a pause,
      // WebKitGTK's ready state can stay at "current data" while the media
      // plays on, and its play() then never settles.
      setPlaying(true);
      await started;
    } catch (error) {
      // A pause before the start settled aborts it; that is no failure.
      if (error instanceof DOMException && error.name === 'AbortError') return;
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
    let frameHandle = 0;
    let animationHandle = 0;
    const perFrame = typeof element.requestVideoFrameCallback === 'function';
    const startedAt = performance.now();
    const startQuality = readQuality(element);
    // Each video frame callback is a presented frame; an animation frame only
    // counts when the picture moved on.
    let countedFrames = 0;
    let lastMediaTime = element.currentTime;
    // The shortest step between presented frames: how far ahead a span ends.
    let frameMs = DEFAULT_FRAME_MS;
    let lastFrameMs: number | null = null;
    // While a hop's seek is in flight the element is paused: it would go on
    // showing, and playing on from, the frame it had before the seek.
    let hopping = false;
    const onSeeked = () => {
      if (!active || !hopping) return;
      hopping = false;
      element.play().catch(() => {
        if (!active) return;
        active = false;
        setPlaying(false);
        setStatus('error');
        latest.current.onPlaybackError();
      });
    };
    // One step of the edit at the media's time; false once playback ended.
    const advance = (): boolean => {
      if (hopping) return true;
      const step = playbackStep(latest.current.spans, index.current, element.currentTime * 1000, frameMs);
      if (step.kind === 'hop') {
        index.current = step.index;
        hopping = true;
        lastFrameMs = null;
        element.pause();
        element.currentTime = step.seekMs / 1000;
        applyClip(element, step.index);
        latest.current.onPlayhead(step.outputMs);
      } else if (step.kind === 'end') {
        active = false;
        element.pause();
        suspendGraph();
        setPlaying(false);
        latest.current.onPlayhead(step.outputMs);
        return false;
      } else if (step.kind === 'report' && Math.abs(step.outputMs - lastReport.current) >= REPORT_MS) {
        lastReport.current = step.outputMs;
        latest.current.onPlayhead(step.outputMs);
      }
      return true;
    };
    const presented = (mediaMs: number) => {
      countedFrames += 1;
      if (lastFrameMs !== null && mediaMs > lastFrameMs) {
        frameMs = Math.min(frameMs, Math.max(MIN_FRAME_MS, Math.min(MAX_FRAME_MS, mediaMs - lastFrameMs)));
      }
      lastFrameMs = mediaMs;
    };
    const onFrame = (_now: number, metadata?: FrameMetadata) => {
      if (!active) return;
      if (!hopping) presented(typeof metadata?.mediaTime === 'number' ? metadata.mediaTime * 1000 : element.currentTime * 1000);
      if (advance()) frameHandle = (element.requestVideoFrameCallback as NonNullable<FrameVideo['requestVideoFrameCallback']>).call(element, onFrame);
    };
    // Animation frames step the edit even where frame callbacks come: those
    // report a frame once it is on screen, too late to keep the cut's first one off it.
    const onAnimationFrame = () => {
      if (!active) return;
      if (!perFrame && !hopping && element.currentTime !== lastMediaTime) presented(element.currentTime * 1000);
      lastMediaTime = element.currentTime;
      if (advance()) animationHandle = requestAnimationFrame(onAnimationFrame);
    };
    // Time updates step the edit too: they still come when frame callbacks
    // are held back, as in a hidden window.
    const onTimeUpdate = () => {
      if (active) advance();
    };
    element.addEventListener('timeupdate', onTimeUpdate);
    element.addEventListener('seeked', onSeeked);
    if (perFrame) frameHandle = (element.requestVideoFrameCallback as NonNullable<FrameVideo['requestVideoFrameCallback']>).call(element, onFrame);
    animationHandle = requestAnimationFrame(onAnimationFrame);
    return () => {
      active = false;
      element.removeEventListener('timeupdate', onTimeUpdate);
      element.removeEventListener('seeked', onSeeked);
      if (perFrame) element.cancelVideoFrameCallback?.(frameHandle);
      cancelAnimationFrame(animationHandle);
      const sample = playbackSample(performance.now() - startedAt, startQuality, readQuality(element), countedFrames);
      if (sample) latest.current.onQuality?.(sample);
    };
  }, [playing, video, applyClip, suspendGraph]);

  const markReady = useCallback(() => setStatus('ready'), []);
  const markError = useCallback(() => {
    video.current?.pause();
    suspendGraph();
    setPlaying(false);
    setStatus('error');
  }, [video, suspendGraph]);
  const retry = useCallback(() => {
    setStatus('loading');
    video.current?.load();
  }, [video]);

  return { playing, status, play, pause, toggle, markReady, markError, retry };
}
