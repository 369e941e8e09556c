// The short form of the soak (tests/e2e/soak.mjs) on the build under test:
// a few screenshots copied and read back from the clipboard, twelve
// recordings in a row closed from the video editor's title bar with the idle
// time after the tenth, and a few History re-edits; no crash, no failed
// cycle, nothing left behind, no helper outliving its work.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { growthByKind, runSoak } from './soak.mjs';

test('growth is the rise of the memory floor: a steady leak counts, uncollected garbage does not', () => {
  const reads = (kind, count, at) => Array.from({ length: count }, (_, i) => ({ kind, pssMiB: at(i) }));
  // Garbage piles up for a few cycles and is collected: spikes of 40 MiB on a flat floor.
  const spiky = reads('screenshot', 200, (i) => 100 + (i % 7) * 6);
  // 0.2 MiB kept by every cycle: 20 MiB over the second half.
  const leaking = reads('recording', 200, (i) => 100 + 0.2 * i + (i % 5) * 3);
  const growth = growthByKind([...spiky, ...leaking, ...reads('re-edit', 5, () => 100)]);
  assert.equal(growth.screenshot, 0);
  assert.ok(growth.recording > 10 && growth.recording < 25, `${growth.recording}`);
  assert.equal(growth['re-edit'], undefined, 'too few reads to tell');
});

test('a short day of use: screenshots, twelve recordings in a row and re-edits', { timeout: 30 * 60 * 1000 }, async () => {
  await runSoak({
    screenshots: 6,
    recordings: 12,
    reedits: 3,
    sampleEvery: 3,
    // The sanitizer build's memory says nothing about the optimised one's.
    growthLimitMiB: Infinity,
    log: () => {},
  });
});
