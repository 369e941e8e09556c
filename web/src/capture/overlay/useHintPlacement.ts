// Where the fixed controls sit (below a menu bar on this display) and which
// side the mode hint takes while the pointer is near it.
import { useCallback, useState } from 'react';
import type { CaptureContextPayload, DisplayInfo, Point } from '../types';
import { controlsTop, hintPlacement, type HintPlacement } from './overlayRules';

export function useHintPlacement(context: CaptureContextPayload, display: DisplayInfo) {
  const frame = display.framePoints;
  const [placement, setPlacement] = useState<HintPlacement>('center');
  const top = controlsTop(context, display);

  /** Moves the hint out of the way of a pointer at `point` (global points). */
  const follow = useCallback(
    (point: Point) => {
      const relative = { x: point.x - frame.x, y: point.y - frame.y };
      setPlacement((current) => hintPlacement(relative, frame.width, top, current));
    },
    [frame.x, frame.y, frame.width, top],
  );
  const reset = useCallback(() => setPlacement('center'), []);

  return { placement, top, follow, reset };
}
