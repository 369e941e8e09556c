import { isWindowEligible } from '../selection/geometry';
import type { Rect, WindowInfo } from '../types';

function overlaps(a: Rect, b: Rect): boolean {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

/**
 * A live window capture shows the window alone, without what floats over it.
 * A floating window (or one with a floating panel in front of it) is what the
 * user saw only in the frozen frame, so it is cut from there instead.
 */
export function windowNeedsFrozenFrame(window: WindowInfo, windows: readonly WindowInfo[]): boolean {
  if (!isWindowEligible(window, window.displayId)) return false;
  if (window.layer > 0) return true;
  return windows.some(
    (other) =>
      other.id !== window.id &&
      other.layer > 0 &&
      other.zIndex < window.zIndex &&
      isWindowEligible(other, window.displayId) &&
      overlaps(other.framePoints, window.framePoints),
  );
}
