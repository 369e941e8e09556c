import { describe, expect, it } from 'vitest';
import { rulerLabel, rulerStep, rulerTicks } from './ruler';
import { formatTime, formatTimeMs } from './timeFormat';

describe('time texts', () => {
  it.each([
    [0, '00:00.0', '00:00.000'],
    [65_300, '01:05.3', '01:05.300'],
    [65_250, '01:05.3', '01:05.250'],
    [59_960, '01:00.0', '00:59.960'],
    [6_000_000, '100:00.0', '100:00.000'],
  ])('%s ms reads %s and %s', (ms, tenths, millis) => {
    expect([formatTime(ms), formatTimeMs(ms)]).toEqual([tenths, millis]);
  });
});

describe('ruler step', () => {
  it.each([
    [60_000, 840, 10_000],
    [1_000, 1_000, 100],
    [10_000, 1_000, 1_000],
    [3_600_000, 100, 3_600_000],
    [0, 840, 1_000],
    [60_000, 0, 1_000],
  ])('%s ms on %s px steps by %s ms', (duration, width, step) => {
    expect(rulerStep(duration, width)).toBe(step);
  });
});

describe('ruler labels', () => {
  it.each([
    [0, 10_000, '0:00'],
    [60_000, 10_000, '1:00'],
    [500, 500, '0:00.5'],
    [1_000, 500, '0:01'],
    [1_250, 250, '0:01.25'],
    [3_725_000, 5_000, '1:02:05'],
  ])('%s ms with a %s ms step reads %s', (time, step, label) => {
    expect(rulerLabel(time, step)).toBe(label);
  });
});

describe('ruler ticks', () => {
  it('labels a minute on 840 px every ten seconds, the ends aligned outward', () => {
    const ticks = rulerTicks(60_000, 840);
    expect(ticks.map((t) => t.label)).toEqual(['0:00', '0:10', '0:20', '0:30', '0:40', '0:50', '1:00']);
    expect([ticks[0]?.align, ticks[3]?.align, ticks[6]?.align]).toEqual(['start', 'center', 'end']);
  });

  it('lets the end replace a tick too close to it', () => {
    // Step 10 s; the end at 61 s is 14 px after the 60 s tick.
    const ticks = rulerTicks(61_000, 840);
    expect(ticks.map((t) => [t.timeMs, t.label]).slice(-2)).toEqual([
      [50_000, '0:50'],
      [61_000, '1:01'],
    ]);
  });
});
