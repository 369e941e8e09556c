// Whether a frame that matched no scroll offset is the same page after all:
// with scroll activity known and quiet, no automatic scroll and no direction
// yet, a frame that differs from the last by a few levels per channel on
// average is the same page redrawn, not a mismatch.
import type { AnalysisFrame } from './stitchFrame';

const FORGIVEN_DIFFERENCE = 6;

export function meanChannelDifference(a: AnalysisFrame, b: AnalysisFrame): number {
  let sum = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    sum += Math.abs(a.data[i]! - b.data[i]!) + Math.abs(a.data[i + 1]! - b.data[i + 1]!) + Math.abs(a.data[i + 2]! - b.data[i + 2]!);
  }
  return sum / (3 * (a.data.length / 4));
}

export type MismatchContext = {
  /** Scroll activity is reported, and none came lately. */
  activityQuiet: boolean;
  autoScrolling: boolean;
  /** The stitched image has grown in one direction already. */
  directionKnown: boolean;
};

export function mismatchForgiven(previous: AnalysisFrame | null, frame: AnalysisFrame, context: MismatchContext): boolean {
  return (
    context.activityQuiet &&
    !context.autoScrolling &&
    !context.directionKnown &&
    previous !== null &&
    previous.width === frame.width &&
    previous.height === frame.height &&
    meanChannelDifference(previous, frame) <= FORGIVEN_DIFFERENCE
  );
}
