// One automatic scroll step from the time it is posted until the frames show
// it done: the frames that can show it, whether the native side could post
// it, and what they showed so far.
import type { ScrollStepDirection } from '../scrollCaptureClient';
import type { StitchMovement } from './stitchFrame';

export interface AutoScrollStep {
  direction: ScrollStepDirection;
  /** The auto-scroll attempt it belongs to; a newer one makes its answer change nothing visible. */
  generation: number;
  /** The first frame asked for after the step, the first that can show it. */
  minimumCaptureSequence: number;
  /** Whether the step could be posted, null until the native side answers. */
  posted: boolean | null;
  /** The last frame asked for when the answer came: later frames show the step's effect. */
  responseCaptureSequence: number;
  movementObserved: boolean;
  unchangedSamples: number;
}

const UNCHANGED_SAMPLES_ENDING_A_STEP = 3;

export function newAutoScrollStep(direction: ScrollStepDirection, generation: number, nextCaptureSequence: number): AutoScrollStep {
  return {
    direction,
    generation,
    minimumCaptureSequence: nextCaptureSequence,
    posted: null,
    responseCaptureSequence: 0,
    movementObserved: false,
    unchangedSamples: 0,
  };
}

/**
 * Takes in what a settled frame showed while the step was pending; true once
 * the step is over: the page moved its way, stopped after moving, or did not
 * move in three frames after the step was posted.
 */
export function stepSettled(step: AutoScrollStep, movement: StitchMovement, frameSequence: number): boolean {
  if (movement === step.direction) {
    step.movementObserved = true;
    step.unchangedSamples = 0;
  }
  if (step.posted !== true || frameSequence <= step.responseCaptureSequence) return false;
  if (movement === step.direction || (movement === 'unchanged' && step.movementObserved)) return true;
  if (movement !== 'unchanged') return false;
  step.unchangedSamples += 1;
  return step.unchangedSamples >= UNCHANGED_SAMPLES_ENDING_A_STEP;
}
