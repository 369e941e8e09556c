// The automatic scroll direction the user chose, the step posted for it and
// not yet seen in the frames, and the hint that the pointer must rest over the
// scrolled window when a step could not be posted. Each stop or change starts
// a new generation, so the answer of an older attempt changes nothing visible.
import { useRef, useState } from 'react';
import type { ScrollStepDirection } from '../scrollCaptureClient';
import type { AutoScrollStep } from './autoScrollStep';

export function useAutoScroll() {
  const [direction, setDirection] = useState<ScrollStepDirection | null>(null);
  const [pointerHint, setPointerHint] = useState(false);
  const directionRef = useRef<ScrollStepDirection | null>(null);
  const generation = useRef(0);
  const pendingStep = useRef<AutoScrollStep | null>(null);
  const stepInFlight = useRef(false);

  const select = (next: ScrollStepDirection | null) => {
    directionRef.current = next;
    setDirection(next);
  };

  return {
    direction,
    /** The direction as of the last change, for handlers that outlive a render. */
    directionRef,
    pointerHint,
    setPointerHint,
    generation,
    pendingStep,
    stepInFlight,
    /** Ends automatic scrolling; `dropStep` also forgets the step the frames have not shown yet. */
    stop: (dropStep: boolean) => {
      generation.current += 1;
      if (dropStep) pendingStep.current = null;
      select(null);
      setPointerHint(false);
    },
    /** Starts scrolling that way, or stops when it already does. */
    toggle: (toward: ScrollStepDirection) => {
      generation.current += 1;
      select(directionRef.current === toward ? null : toward);
      setPointerHint(false);
    },
  };
}

export type AutoScroll = ReturnType<typeof useAutoScroll>;
