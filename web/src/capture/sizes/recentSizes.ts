// The sizes the user applied last, shared by every page of the origin. Reading
// is defensive: the storage is writable by any page of the origin and may hold
// anything, so a text that does not look like ours reads as no history at all.
import type { PixelSize } from '../types';

export const RECENT_SIZES_KEY = 'velmora.selection.recent-sizes.v1';
const MAXIMUM_ENTRIES = 6;
const MAXIMUM_TEXT = 4_096;
const MAXIMUM_SIDE = 65_536;

function validSide(value: unknown): value is number {
  return typeof value === 'number' && Number.isSafeInteger(value) && value >= 1 && value <= MAXIMUM_SIDE;
}

function asSize(value: unknown): PixelSize | null {
  if (typeof value !== 'object' || value === null) return null;
  const { width, height } = value as Record<string, unknown>;
  return validSide(width) && validSide(height) ? { width, height } : null;
}

export function readRecentSizes(storage: Storage | null = safeLocalStorage()): PixelSize[] {
  try {
    const text = storage?.getItem(RECENT_SIZES_KEY);
    if (!text || text.length > MAXIMUM_TEXT) return [];
    const value: unknown = JSON.parse(text);
    if (!Array.isArray(value) || value.length > MAXIMUM_ENTRIES) return [];
    const sizes: PixelSize[] = [];
    for (const entry of value) {
      const size = asSize(entry);
      if (size && !sizes.some((s) => s.width === size.width && s.height === size.height)) sizes.push(size);
    }
    return sizes;
  } catch {
    return [];
  }
}

export function pushRecentSize(size: PixelSize, storage: Storage | null = safeLocalStorage()): PixelSize[] {
  const current = readRecentSizes(storage);
  const valid = asSize(size);
  if (!valid) return current;
  const next = [valid, ...current.filter((s) => s.width !== valid.width || s.height !== valid.height)].slice(
    0,
    MAXIMUM_ENTRIES,
  );
  try {
    storage?.setItem(RECENT_SIZES_KEY, JSON.stringify(next));
  } catch {
    // A full or refused storage only loses the history, never the applied size.
  }
  return next;
}

function safeLocalStorage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}
