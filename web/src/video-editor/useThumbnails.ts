// Decodes filmstrip thumbnails with two hidden, muted videos of the source,
// the tiles dealt out between them in turn: an exact seek spends most of its
// time decoding from the key frame before it on one core, so two seeking side
// by side fill the strip in about half the time. Decoding competes with the
// preview for the decoder, so it starts only once the preview is ready and
// waits while the preview plays (each exact seek decodes up to a second of
// frames), and a new set of tiles abandons the old run.
// The videos live as long as their source: an edit that moves the tiles only
// starts a new run on them, after the frame that shows the edit, with no media
// pipeline torn down and built again.
import { useEffect, useRef, useState } from 'react';
import type { FrameVideo } from './usePreviewPlayback';
import { untaggedJpeg } from './untaggedJpeg';
import { THUMBNAIL_HEIGHT, THUMBNAIL_QUALITY, THUMBNAIL_WIDTH, ThumbnailCache, thumbnailKey, type FilmstripTile } from './filmstripTiles';

const SEEK_TOLERANCE_S = 0.015;
// How far the presented frame may start before the sought time (a frame of a
// slow source lasts that long), and how long an engine that never reports its
// frames is waited for.
const PRESENTED_TOLERANCE_S = 0.1;
const PRESENTED_WAIT_MS = 250;
// New thumbnails reach the page at most this often. Every update of the strip
// is a frame of the whole window, and while the engine draws one it cannot
// hand the hidden video its next frame: one frame per tile would hold every
// seek back behind a repaint.
const PUBLISH_INTERVAL_MS = 200;
const DECODERS = 2;

/**
 * Resolves once the engine presents a frame near `target`: a paused video can
 * end its seek before the new frame is the one a canvas draws, and drawing then
 * gives the previous tile's picture again. Answers false when no such frame was
 * reported within a short while: some engines report no frames of a video that
 * is not in the page, and the caller then stops asking.
 */
function presentedNear(video: FrameVideo, target: number): { done: Promise<boolean>; cancel(): void } {
  if (typeof video.requestVideoFrameCallback !== 'function') return { done: Promise.resolve(false), cancel: () => {} };
  let request = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const done = new Promise<boolean>((resolve) => {
    timer = setTimeout(() => resolve(false), PRESENTED_WAIT_MS);
    const check = (_now: number, metadata?: { mediaTime?: number }) => {
      const at = metadata?.mediaTime;
      if (at === undefined || (at <= target + SEEK_TOLERANCE_S && at >= target - PRESENTED_TOLERANCE_S)) {
        clearTimeout(timer);
        resolve(true);
      } else {
        request = video.requestVideoFrameCallback?.(check) ?? 0;
      }
    };
    request = video.requestVideoFrameCallback?.(check) ?? 0;
  });
  return {
    done,
    cancel: () => {
      clearTimeout(timer);
      video.cancelVideoFrameCallback?.(request);
    },
  };
}

// Shared by every filmstrip of the page: reopening a recording reuses its frames.
const cache = new ThumbnailCache();

function nextEvent(video: HTMLVideoElement, success: string): Promise<boolean> {
  return new Promise((resolve) => {
    const done = (ok: boolean) => () => {
      video.removeEventListener(success, onSuccess);
      video.removeEventListener('error', onError);
      resolve(ok);
    };
    const onSuccess = done(true);
    const onError = done(false);
    video.addEventListener(success, onSuccess);
    video.addEventListener('error', onError);
  });
}

// A hidden video of one source, its metadata load, the canvas its frames are
// drawn into, and the run that last used it.
interface Decoder {
  readonly video: HTMLVideoElement;
  readonly loaded: Promise<boolean>;
  readonly context: CanvasRenderingContext2D | null;
  lastRun: Promise<void>;
  // False once the engine has been seen to report no frames of this video.
  framesReported: boolean;
}

function openDecoder(sourceUrl: string): Decoder {
  const video = document.createElement('video');
  video.muted = true;
  video.preload = 'auto';
  // The shell's media scheme answers with CORS headers, which keeps the
  // canvas readable for the JPEG encoding.
  video.crossOrigin = 'anonymous';
  const loaded = nextEvent(video, 'loadedmetadata');
  video.src = sourceUrl;
  const canvas = document.createElement('canvas');
  canvas.width = THUMBNAIL_WIDTH;
  canvas.height = THUMBNAIL_HEIGHT;
  return { video, loaded, context: canvas.getContext('2d', { alpha: false }), lastRun: Promise.resolve(), framesReported: true };
}

function closeDecoder(decoder: Decoder): void {
  decoder.video.removeAttribute('src');
  decoder.video.load();
}

/** The thumbnail of each tile that has one, by tile index; no seek starts while `held`. */
export function useThumbnails(sourceUrl: string, tiles: readonly FilmstripTile[], enabled: boolean, held = false): Map<number, string> {
  const [, setDecoded] = useState(0);
  const hold = useRef<{ held: boolean; waiting: Array<() => void> }>({ held, waiting: [] });
  useEffect(() => {
    const gate = hold.current;
    gate.held = held;
    if (!held) gate.waiting.splice(0).forEach((resume) => resume());
  }, [held]);
  const decodersRef = useRef<Decoder[] | null>(null);
  const publication = useRef<{ timer: ReturnType<typeof setTimeout> | undefined; last: number }>({ timer: undefined, last: -Infinity });
  const wanted = tiles.map((t) => thumbnailKey(sourceUrl, t.sourceMs));
  const wantedKey = wanted.join('|');

  // Shows what the cache holds now, or once the interval since the last
  // showing has passed.
  const publish = () => {
    const state = publication.current;
    if (state.timer !== undefined) return;
    const show = () => {
      state.timer = undefined;
      state.last = performance.now();
      setDecoded((n) => n + 1);
    };
    const wait = state.last + PUBLISH_INTERVAL_MS - performance.now();
    if (wait <= 0) show();
    else state.timer = setTimeout(show, wait);
  };

  useEffect(() => {
    if (!enabled || !sourceUrl) return;
    const state = publication.current;
    return () => {
      decodersRef.current?.forEach(closeDecoder);
      decodersRef.current = null;
      clearTimeout(state.timer);
      state.timer = undefined;
    };
  }, [sourceUrl, enabled]);

  useEffect(() => {
    if (!enabled || !sourceUrl) return;
    const missing = tiles.filter((t) => cache.get(thumbnailKey(sourceUrl, t.sourceMs)) === undefined);
    if (missing.length === 0) return;
    decodersRef.current ??= Array.from({ length: DECODERS }, () => openDecoder(sourceUrl));
    let abandoned = false;

    const run = async (decoder: Decoder, share: readonly FilmstripTile[]) => {
      const { video, context } = decoder;
      // The run before may still wait on a seek of this video: its end comes
      // first, so no event of that seek is taken for one of this run.
      await decoder.lastRun;
      if (abandoned || !(await decoder.loaded) || abandoned || !context) return;
      for (const tile of share) {
        if (abandoned) return;
        const key = thumbnailKey(sourceUrl, tile.sourceMs);
        if (cache.get(key) !== undefined) continue;
        const gate = hold.current;
        if (gate.held) await new Promise<void>((resume) => gate.waiting.push(resume));
        if (abandoned) return;
        const limit = Number.isFinite(video.duration) ? video.duration - 0.001 : Infinity;
        const target = Math.max(0, Math.min(tile.sourceMs / 1000, limit));
        if (Math.abs(video.currentTime - target) > SEEK_TOLERANCE_S) {
          const seeked = nextEvent(video, 'seeked');
          const presented: ReturnType<typeof presentedNear> | null = decoder.framesReported ? presentedNear(video, target) : null;
          video.currentTime = target;
          if (!(await seeked) || abandoned) {
            presented?.cancel();
            return;
          }
          if (presented) decoder.framesReported = await presented.done;
          if (abandoned) return;
        }
        try {
          context.drawImage(video, 0, 0, THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
          cache.set(key, untaggedJpeg(context.canvas.toDataURL('image/jpeg', THUMBNAIL_QUALITY)));
        } catch {
          return;
        }
        publish();
      }
    };
    const decoders = decodersRef.current;
    const start = () => {
      if (abandoned) return;
      decoders.forEach((decoder, i) => {
        decoder.lastRun = run(decoder, missing.filter((_, k) => k % DECODERS === i));
      });
    };
    // New tiles mostly come with an edit: their seeks and drawing start once
    // the frame that shows the edit is out, rather than holding it back.
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame(() => (timer = setTimeout(start, 0))) : undefined;
    if (frame === undefined) timer = setTimeout(start, 0);
    return () => {
      abandoned = true;
      if (frame !== undefined) cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
    // The tiles are named by their keys; a new array with the same tiles is no change.
  }, [sourceUrl, enabled, wantedKey]);

  const found = new Map<number, string>();
  tiles.forEach((tile, i) => {
    const image = cache.get(wanted[i] as string);
    if (image !== undefined) found.set(tile.index, image);
  });
  return found;
}
