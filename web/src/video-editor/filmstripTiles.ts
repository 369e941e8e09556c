// Which frames the filmstrip shows and the cache of their thumbnails.
import { outputToSource, spansDuration, type OutputSpan } from './timeMapping';

export const TILE_WIDTH_PX = 96;
export const EXTRA_TILES = 2;
export const THUMBNAIL_WIDTH = 160;
export const THUMBNAIL_HEIGHT = 90;
export const THUMBNAIL_QUALITY = 0.58;
export const THUMBNAIL_CACHE_SIZE = 240;

export type FilmstripTile = { index: number; leftPx: number; sourceMs: number };

/**
 * Tiles over the visible part of a track (plus a margin on each side), each
 * showing the source frame at the output time of its centre.
 */
export function filmstripTiles(spans: readonly OutputSpan[], trackWidthPx: number, visible: { startPx: number; endPx: number }): FilmstripTile[] {
  const duration = spansDuration(spans);
  if (!(trackWidthPx > 0) || !(duration > 0)) return [];
  const count = Math.ceil(trackWidthPx / TILE_WIDTH_PX);
  const first = Math.max(0, Math.floor(visible.startPx / TILE_WIDTH_PX) - EXTRA_TILES);
  const last = Math.min(count - 1, Math.ceil(visible.endPx / TILE_WIDTH_PX) - 1 + EXTRA_TILES);
  const tiles: FilmstripTile[] = [];
  for (let index = first; index <= last; index++) {
    const centre = ((index * TILE_WIDTH_PX + TILE_WIDTH_PX / 2) / trackWidthPx) * duration;
    const position = outputToSource(spans, Math.min(duration - 1, centre));
    if (position) tiles.push({ index, leftPx: index * TILE_WIDTH_PX, sourceMs: position.sourceMs });
  }
  return tiles;
}

export function thumbnailKey(sourceUrl: string, sourceMs: number): string {
  return `${sourceUrl}#${Math.round(sourceMs / 100) * 100}`;
}

/** The most recently used thumbnails; a hit counts as a use. */
export class ThumbnailCache {
  #entries = new Map<string, string>();
  readonly #limit: number;

  constructor(limit = THUMBNAIL_CACHE_SIZE) {
    this.#limit = limit;
  }

  get(key: string): string | undefined {
    const value = this.#entries.get(key);
    if (value === undefined) return undefined;
    this.#entries.delete(key);
    this.#entries.set(key, value);
    return value;
  }

  set(key: string, value: string): void {
    this.#entries.delete(key);
    this.#entries.set(key, value);
    while (this.#entries.size > this.#limit) {
      const oldest = this.#entries.keys().next().value as string;
      this.#entries.delete(oldest);
    }
  }

  get size(): number {
    return this.#entries.size;
  }
}
