import type { ColorValue } from './color';
import { normalizeHex } from './color';

export const ACTIVE_COLOR_KEY = 'velmora.annotation.active-color.v1';

type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem'>;

function defaultStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    // Reading `localStorage` itself throws where storage is disabled.
    return null;
  }
}

/** The colour last chosen in the editor, or null when none is stored or it does not read back. */
export function readRememberedColor(storage: Storage | null = defaultStorage()): ColorValue | null {
  try {
    const text = storage?.getItem(ACTIVE_COLOR_KEY);
    if (text == null) return null;
    const value: unknown = JSON.parse(text);
    if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
    const { hex, colorSpace } = value as Record<string, unknown>;
    const normalized = typeof hex === 'string' ? normalizeHex(hex) : null;
    if (!normalized || (colorSpace !== 'srgb' && colorSpace !== 'display-p3')) return null;
    return { hex: normalized.toLowerCase(), colorSpace };
  } catch {
    return null;
  }
}

export function writeRememberedColor(value: ColorValue, storage: Storage | null = defaultStorage()): void {
  try {
    storage?.setItem(ACTIVE_COLOR_KEY, JSON.stringify({ hex: value.hex, colorSpace: value.colorSpace }));
  } catch {
    // A full or disabled storage only loses the remembered choice.
  }
}
