import { describe, expect, it } from 'vitest';
import { newAutoScrollStep, stepSettled } from './autoScrollStep';
import type { StitchMovement } from './stitchFrame';

// A step down, posted while frame 4 was the last asked for: frames 5 on show its effect.
function settleAll(posted: boolean | null, frames: [number, StitchMovement][]): number | null {
  const step = newAutoScrollStep('down', 0, 4);
  step.posted = posted;
  step.responseCaptureSequence = 4;
  for (const [sequence, movement] of frames) if (stepSettled(step, movement, sequence)) return sequence;
  return null;
}

describe('stepSettled', () => {
  it.each<[string, boolean | null, [number, StitchMovement][], number | null]>([
    ['the page moves the step’s way', true, [[5, 'down']], 5],
    ['a move before the answer counts once the page stops after it', true, [[4, 'down'], [5, 'unchanged']], 5],
    ['a page that never moves ends the step after three still frames', true, [[5, 'unchanged'], [6, 'unchanged'], [7, 'unchanged']], 7],
    ['frames from before the answer never end it', true, [[3, 'unchanged'], [4, 'unchanged'], [4, 'down']], null],
    ['a move the other way keeps it and does not count as still', true, [[5, 'unchanged'], [6, 'up'], [7, 'unchanged']], null],
    ['not yet answered', null, [[5, 'down'], [6, 'unchanged']], null],
    ['not posted', false, [[5, 'down']], null],
  ])('%s', (_name, posted, frames, endsAt) => {
    expect(settleAll(posted, frames)).toBe(endsAt);
  });
});
