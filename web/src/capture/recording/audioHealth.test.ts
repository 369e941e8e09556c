import { describe, expect, it } from 'vitest';
import { classifyAudioHealth, suspectEcho, type AudioSample } from './audioHealth';

// Samples every 100 ms ending at `end`, each from `level(at)`.
function series(durationMs: number, level: (at: number) => Partial<AudioSample>, end = 10_000): AudioSample[] {
  const samples: AudioSample[] = [];
  for (let at = end - durationMs; at <= end; at += 100) samples.push({ at, rms: 0.2, peak: 0.4, ...level(at) });
  return samples;
}

describe('classifyAudioHealth', () => {
  it.each([
    ['a steady RMS of 0.02 for 1 s', series(1000, () => ({ rms: 0.02, peak: 0.05 })), 'tooLow'],
    ['two peaks of 0.99 300 ms apart', series(1000, (at) => (at === 9200 || at === 9500 ? { peak: 0.99 } : {})), 'clipping'],
    ['one clipping peak only', series(1000, (at) => (at === 9500 ? { peak: 0.99 } : {})), 'healthy'],
    ['two clipping peaks 200 ms apart', series(1000, (at) => (at === 9300 || at === 9500 ? { peak: 0.99 } : {})), 'healthy'],
    ['silence', series(1000, () => ({ rms: 0, peak: 0.001 })), 'noInput'],
    ['a normal voice', series(1000, () => ({})), 'healthy'],
    ['less than 800 ms of samples', series(700, () => ({})), 'checking'],
    ['samples older than 2 s are forgotten', series(1000, () => ({}), 7_000), 'checking'],
  ])('%s', (_name, samples, expected) => {
    expect(classifyAudioHealth(samples, 10_000)).toBe(expected);
  });
});

describe('suspectEcho', () => {
  it.each([
    ['similar levels over 1.2 s', 0.1, 0.08, 1200, true],
    ['system audio too quiet to echo', 0.1, 0.03, 1200, false],
    ['levels far apart', 0.2, 0.1, 1200, false],
    ['too short a span', 0.1, 0.08, 1000, false],
  ])('%s', (_name, mic, system, span, expected) => {
    expect(suspectEcho(series(span, () => ({ rms: mic })), series(span, () => ({ rms: system })), 10_000)).toBe(expected);
  });
});
