import { describe, expect, it } from 'vitest';
import { clipVolume, playbackStep } from './playbackStep';
import { clip } from './testProject';
import { outputSpans } from './timeMapping';

const spans = outputSpans([clip('a', 0, 2000), clip('b', 4000, 6000, { rate: 2 })]);

describe('preview playback steps', () => {
  it.each([
    ['inside the first clip', 0, 1500, { kind: 'report', outputMs: 1500 }],
    ['at the end of the first clip it hops over the cut', 0, 2000, { kind: 'hop', index: 1, seekMs: 4000, rate: 2, outputMs: 2000 }],
    ['a frame from the cut is never reported', 0, 3000, { kind: 'hop', index: 1, seekMs: 4000, rate: 2, outputMs: 2000 }],
    ['a stale time right after the seek', 1, 1990, { kind: 'ignore' }],
    ['a faster clip advances by its rate', 1, 5000, { kind: 'report', outputMs: 2500 }],
    ['after the last span it ends', 1, 6000, { kind: 'end', outputMs: 3000 }],
    ['no span', 5, 0, { kind: 'ignore' }],
  ])('%s', (_name, index, mediaMs, expected) => {
    expect(playbackStep(spans, index, mediaMs)).toEqual(expected);
  });

  it.each([
    ['the last kept frame, one frame ahead of the cut, hops', 0, 1967, { kind: 'hop', index: 1, seekMs: 4000, rate: 2, outputMs: 2000 }],
    ['two frames ahead still plays', 0, 1934, { kind: 'report', outputMs: 1934 }],
    ['the last frame of the last span ends', 1, 5967, { kind: 'end', outputMs: 3000 }],
  ])('a frame of 33.4 ms ahead: %s', (_name, index, mediaMs, expected) => {
    expect(playbackStep(spans, index, mediaMs, 33.4)).toEqual(expected);
  });

  it.each([
    ['plays the clip volume', 1.5, [], ['system', 'microphone'], 1.5],
    ['keeps the volume while one role is muted', 0.5, ['system'], ['system', 'microphone'], 0.5],
    ['is silent when every role is muted', 1, ['system', 'microphone'], ['system', 'microphone'], 0],
    ['keeps a recording without audio tracks at its volume', 1, [], [], 1],
  ])('clip audio %s', (_name, volume, muted, roles, expected) => {
    expect(clipVolume(volume, muted, roles)).toBe(expected);
  });
});
