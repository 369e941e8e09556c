import { describe, expect, it } from 'vitest';
import { mismatchForgiven, type MismatchContext } from './frameDifference';
import type { AnalysisFrame } from './stitchFrame';

const frame = (level: number, width = 8, height = 4): AnalysisFrame => {
  const data = new Uint8ClampedArray(width * height * 4).fill(level);
  for (let i = 3; i < data.length; i += 4) data[i] = 255;
  return { width, height, data };
};
const quiet: MismatchContext = { activityQuiet: true, autoScrolling: false, directionKnown: false };

describe('mismatchForgiven', () => {
  it.each<[string, AnalysisFrame | null, AnalysisFrame, MismatchContext, boolean]>([
    ['the same page redrawn within six levels', frame(100), frame(106), quiet, true],
    ['a page seven levels apart', frame(100), frame(107), quiet, false],
    ['no earlier frame', null, frame(100), quiet, false],
    ['a frame of another size', frame(100), frame(100, 8, 5), quiet, false],
    ['scroll activity came lately', frame(100), frame(100), { ...quiet, activityQuiet: false }, false],
    ['automatic scrolling runs', frame(100), frame(100), { ...quiet, autoScrolling: true }, false],
    ['the image already grows one way', frame(100), frame(100), { ...quiet, directionKnown: true }, false],
  ])('%s', (_name, previous, next, context, forgiven) => {
    expect(mismatchForgiven(previous, next, context)).toBe(forgiven);
  });
});
