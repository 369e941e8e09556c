// Decodes filmstrip thumbnails one at a time with a hidden, muted video of the
// source. Decoding competes with the preview for the decoder, so it starts
// only once the preview is ready, and a new set of tiles abandons the old run.
import { useEffect, useState } from 'react';
import { THUMBNAIL_HEIGHT, THUMBNAIL_QUALITY, THUMBNAIL_WIDTH, ThumbnailCache, thumbnailKey, type FilmstripTile } from './filmstripTiles';

const SEEK_TOLERANCE_S = 0.015;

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

/** The thumbnail of each tile that has one, by tile index. */
export function useThumbnails(sourceUrl: string, tiles: readonly FilmstripTile[], enabled: boolean): Map<number, string> {
  const [, setDecoded] = useState(0);
  const wanted = tiles.map((t) => thumbnailKey(sourceUrl, t.sourceMs));
  const wantedKey = wanted.join('|');

  useEffect(() => {
    if (!enabled || !sourceUrl) return;
    const missing = tiles.filter((t) => cache.get(thumbnailKey(sourceUrl, t.sourceMs)) === undefined);
    if (missing.length === 0) return;
    let abandoned = false;
    const video = document.createElement('video');
    video.muted = true;
    video.preload = 'auto';
    // The shell's media scheme answers with CORS headers, which keeps the
    // canvas readable for the JPEG encoding.
    video.crossOrigin = 'anonymous';
    const canvas = document.createElement('canvas');
    canvas.width = THUMBNAIL_WIDTH;
    canvas.height = THUMBNAIL_HEIGHT;
    const context = canvas.getContext('2d', { alpha: false });

    const run = async () => {
      const metadata = nextEvent(video, 'loadedmetadata');
      video.src = sourceUrl;
      if (!(await metadata) || abandoned || !context) return;
      for (const tile of missing) {
        if (abandoned) return;
        const key = thumbnailKey(sourceUrl, tile.sourceMs);
        if (cache.get(key) !== undefined) continue;
        const limit = Number.isFinite(video.duration) ? video.duration - 0.001 : Infinity;
        const target = Math.max(0, Math.min(tile.sourceMs / 1000, limit));
        if (Math.abs(video.currentTime - target) > SEEK_TOLERANCE_S) {
          const seeked = nextEvent(video, 'seeked');
          video.currentTime = target;
          if (!(await seeked) || abandoned) return;
        }
        try {
          context.drawImage(video, 0, 0, THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
          cache.set(key, canvas.toDataURL('image/jpeg', THUMBNAIL_QUALITY));
        } catch {
          return;
        }
        setDecoded((n) => n + 1);
      }
    };
    void run();
    return () => {
      abandoned = true;
      video.removeAttribute('src');
      video.load();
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
