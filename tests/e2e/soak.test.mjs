// The short form of the soak (tests/e2e/soak.mjs) on the build under test:
// a few screenshots copied and read back from the clipboard, twelve
// recordings in a row closed from the video editor's title bar with the idle
// time after the tenth, and a few History re-edits; no crash, no failed
// cycle, nothing left behind, no helper outliving its work.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { memoryGrowth, runSoak, SETTLED_SECONDS } from './soak.mjs';
import { ownByKind } from './soakProbes.mjs';

test("growth is the rise of each kind of process's memory floor: a steady leak counts, uncollected garbage and WebKit coming and going do not", () => {
  // 200 reads of one phase; `memory(i)` is read i's own memory per kind of process.
  const phase = (memory, count = 200) => Array.from({ length: count }, (_, i) => ({ phase: 'p', memory: memory(i) }));
  // Garbage piles up for a few cycles and is collected: spikes of up to 36 MiB on a flat floor.
  const garbage = (i) => (i % 7) * 6;
  // 0.2 MiB kept by every cycle: 20 MiB over the second half, under noise.
  const leak = (i) => 0.2 * i + (i % 5) * 3;
  // WebKit's web and network processes, and the 2 MiB velmora holds for them while they run.
  const webkit = (i) => ({ velmora: 102 + garbage(i), web: 80 + garbage(i), network: 20 });
  // WebKit gone at every third read of the phase's first 60% (the read came
  // after its processes ended) and there at every read after.
  const webkitSometimes = (i) => i >= 120 || i % 3 !== 0;
  const cases = [
    ['uncollected garbage', phase((i) => ({ velmora: 100 + garbage(i), helpers: 8 })), { velmora: 0, helpers: 0 }],
    ['a steady leak in velmora', phase((i) => ({ velmora: 100 + leak(i), helpers: 8 })), { velmora: 20, helpers: 0 }],
    ['a leak in a web process', phase((i) => ({ ...webkit(i), web: 80 + garbage(i) + leak(i) })), { velmora: 0, web: 20, network: 0 }],
    // The sum over the tree rose by 102 MiB here: its floor before the half
    // was a read without WebKit, after it one with.
    ['WebKit at some reads and not at others, no leak', phase((i) => (webkitSometimes(i) ? webkit(i) : { velmora: 100 })),
      { velmora: 2, web: 0, network: 0 }],
    // And here the sum fell, hiding the leak: WebKit was there before the half and gone after it.
    ['a leak in velmora while WebKit goes', phase((i) => (i < 100 ? { ...webkit(i), velmora: 102 + leak(i) } : { velmora: 100 + leak(i) })),
      { velmora: 18 }],
    // A web process read while it starts, before the half, holds less than it will.
    ['a web process caught starting', phase((i) => {
      const starting = i < 100 && i % 4 === 0;
      return ownByKind([
        { kind: 'velmora', ownMiB: 100, ageSeconds: 600 },
        { kind: 'web', ownMiB: starting ? 12 : 34, ageSeconds: starting ? 0.5 : SETTLED_SECONDS + 3 },
      ], SETTLED_SECONDS);
    }), { velmora: 0, web: 0 }],
    // A kind seen at a few reads of a quarter has no floor there: too few to tell.
    ['a web process at a few reads only', phase((i) => (i % 10 === 0 ? webkit(i) : { velmora: 100 })), { velmora: 0 }],
  ];
  for (const [name, reads, expected] of cases) {
    const growth = memoryGrowth(reads).p;
    assert.deepEqual(Object.keys(growth).sort(), Object.keys(expected).sort(), name);
    for (const [kind, rise] of Object.entries(expected))
      assert.ok(Math.abs(growth[kind] - rise) <= 3, `${name}: ${kind} rose ${growth[kind].toFixed(1)} MiB, not about ${rise}`);
  }
  assert.deepEqual(memoryGrowth(phase(() => ({ velmora: 100 }), 7)), {}, 'too few reads to tell');
});

test('a short day of use: screenshots, twelve recordings in a row and re-edits', { timeout: 30 * 60 * 1000 }, async () => {
  await runSoak({
    screenshots: 6,
    recordings: 12,
    reedits: 3,
    sampleEvery: 6,
    // Frames flowing for a second: what a recording cycle exercises (start,
    // segments, stop, join, the editor) does not grow with its length.
    recordingSeconds: 1,
    // A dozen cycles are too few to tell growth from warming up.
    growthLimitMiB: Infinity,
    log: () => {},
  });
});
