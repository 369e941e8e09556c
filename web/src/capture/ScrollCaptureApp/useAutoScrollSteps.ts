// While a direction is chosen: one scroll step at once, then one every 80 ms,
// each only when the last has been answered and seen in the frames. A step
// the native side could not post shows the pointer hint; a failed one stops
// automatic scrolling with its error.
import { useEffect } from 'react';
import { normalizeCommandError } from '../../shared/commandError';
import type { ScrollCaptureClient } from '../scrollCaptureClient';
import { useLatest } from '../useLatest';
import { newAutoScrollStep } from './autoScrollStep';
import type { AutoScroll } from './useAutoScroll';
import type { FrameSampler } from './useFrameSampler';

const AUTO_SCROLL_INTERVAL_MS = 80;

export type AutoScrollStepsOptions = {
  sessionId: string;
  client: Pick<ScrollCaptureClient, 'stepAutoScroll'>;
  autoScroll: AutoScroll;
  sampler: Pick<FrameSampler, 'wake' | 'mounted' | 'sequence' | 'limitReached'>;
  /** Finishing or cancelling: no steps. */
  busy: boolean;
  setError: (message: string | null) => void;
};

export function useAutoScrollSteps(options: AutoScrollStepsOptions): void {
  const latest = useLatest(options);
  const { sessionId, autoScroll, busy } = options;
  const { wake, limitReached } = options.sampler;
  const autoDirection = autoScroll.direction;

  useEffect(() => {
    if (autoDirection === null || busy || limitReached) return undefined;
    const direction = autoDirection;
    const { pendingStep, stepInFlight, generation, directionRef } = latest.current.autoScroll;
    const { mounted, sequence } = latest.current.sampler;
    const attempt = () => {
      if (stepInFlight.current || pendingStep.current) return;
      const step = newAutoScrollStep(direction, generation.current, sequence.current + 1);
      pendingStep.current = step;
      stepInFlight.current = true;
      const current = () => mounted.current && generation.current === step.generation && directionRef.current === direction;
      latest.current.client.stepAutoScroll(sessionId, direction).then(
        (posted) => {
          stepInFlight.current = false;
          if (pendingStep.current === step) {
            step.posted = posted;
            step.responseCaptureSequence = sequence.current;
            if (!posted) pendingStep.current = null;
          }
          if (current()) latest.current.autoScroll.setPointerHint(!posted);
          if (posted) wake();
        },
        (failure: unknown) => {
          stepInFlight.current = false;
          if (pendingStep.current === step) pendingStep.current = null;
          if (current()) {
            latest.current.autoScroll.stop(false);
            latest.current.setError(normalizeCommandError(failure).message);
          }
        },
      );
    };
    attempt();
    const repeat = window.setInterval(attempt, AUTO_SCROLL_INTERVAL_MS);
    return () => window.clearInterval(repeat);
  }, [autoDirection, busy, limitReached, sessionId, wake, latest]);
}
