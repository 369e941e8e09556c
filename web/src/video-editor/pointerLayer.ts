// What the pointer and shortcut layer shows at an output time: the cursor,
// whether it dwells, the click being drawn and the shortcut on screen, each
// placed through the crop and the zoom as the export places them.
import type { ZoomTransform } from './previewEffects';
import type { OutputInteractionEvents } from './timeMapping';
import type { NormalizedPoint, NormalizedRect, TimedInteractionEvent } from './types';

export const CURSOR_MAX_AGE_MS = 750;
export const CLICK_MS = 650;
export const SHORTCUT_MS = 1_500;
const DWELL_DISTANCE = 0.006;

export type PointerLayerState = {
  cursor: (NormalizedPoint & { inVideo: boolean }) | null;
  dwelling: boolean;
  click: (NormalizedPoint & { right: boolean; progress: number }) | null;
  keys: string[] | null;
};

/** Index of the last event at or before t, or −1. */
function latestAt(list: readonly TimedInteractionEvent[], t: number): number {
  let low = 0;
  let high = list.length - 1;
  let found = -1;
  while (low <= high) {
    const mid = (low + high) >> 1;
    if ((list[mid] as TimedInteractionEvent).outputMs <= t) {
      found = mid;
      low = mid + 1;
    } else high = mid - 1;
  }
  return found;
}

const pointOf = (e: TimedInteractionEvent): NormalizedPoint => ({ x: Number(e.x), y: Number(e.y) });

/** A source-frame point in the layer, or null where the export would not draw it. */
export function placedPoint(p: NormalizedPoint, crop: NormalizedRect, zoom: ZoomTransform): NormalizedPoint | null {
  if (!Number.isFinite(p.x) || !Number.isFinite(p.y)) return null;
  const cx = (p.x - crop.x) / crop.width;
  const cy = (p.y - crop.y) / crop.height;
  if (cx < 0 || cx > 1 || cy < 0 || cy > 1) return null;
  const x = cx * zoom.scale + zoom.x;
  const y = cy * zoom.scale + zoom.y;
  if (x < -0.1 || x > 1.1 || y < -0.1 || y > 1.1) return null;
  return { x, y };
}

function dwells(cursor: readonly TimedInteractionEvent[], latest: number, t: number, thresholdMs: number): boolean {
  const anchor = pointOf(cursor[latest] as TimedInteractionEvent);
  for (let i = latest; i >= 0; i--) {
    const e = cursor[i] as TimedInteractionEvent;
    const p = pointOf(e);
    if (Math.hypot(p.x - anchor.x, p.y - anchor.y) > DWELL_DISTANCE) return false;
    if (e.outputMs <= t - thresholdMs) return true;
  }
  return false;
}

export function pointerLayerAt(
  events: OutputInteractionEvents,
  t: number,
  crop: NormalizedRect,
  zoom: ZoomTransform,
  dwellThresholdMs: number,
): PointerLayerState {
  const state: PointerLayerState = { cursor: null, dwelling: false, click: null, keys: null };
  const c = latestAt(events.cursor, t);
  const cursorEvent = events.cursor[c];
  if (cursorEvent && t - cursorEvent.outputMs <= CURSOR_MAX_AGE_MS) {
    const placed = placedPoint(pointOf(cursorEvent), crop, zoom);
    if (placed) {
      state.cursor = { ...placed, inVideo: cursorEvent.cursorRendering === 'source' };
      state.dwelling = dwells(events.cursor, c, t, dwellThresholdMs);
    }
  }
  const click = events.click[latestAt(events.click, t)];
  if (click && t - click.outputMs < CLICK_MS) {
    const placed = placedPoint(pointOf(click), crop, zoom);
    if (placed) state.click = { ...placed, right: click.button === 'right', progress: (t - click.outputMs) / CLICK_MS };
  }
  const shortcut = events.shortcut[latestAt(events.shortcut, t)];
  if (shortcut && t - shortcut.outputMs < SHORTCUT_MS && Array.isArray(shortcut.keys)) state.keys = shortcut.keys.map(String);
  return state;
}

/** Whether a cursor colour is dark enough to take a near-white outline. */
export function isDarkColour(hex: string): boolean {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})/i.exec(hex);
  if (!m) return false;
  const [r, g, b] = [m[1], m[2], m[3]].map((v) => parseInt(v as string, 16)) as [number, number, number];
  // In thousandths, so a grey of exactly 128 is not taken for dark by rounding.
  return 299 * r + 587 * g + 114 * b < 128_000;
}

const LINUX_KEY_NAMES: Readonly<Record<string, string>> = { Command: 'Super', Option: 'Alt' };
export const keyCapLabel = (key: string) => LINUX_KEY_NAMES[key] ?? key;
