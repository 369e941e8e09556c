// `make soak`: a day of use of the optimised build, driven by X input on a
// private desktop (tests/e2e/soak.mjs): 200 area screenshots, 30 recordings
// and 20 History re-edits, with the table of memory, descriptors, threads,
// session folders and leftovers every ten cycles.
// Usage: node bench/soak.mjs <build dir>   (SOAK_COMPOSITOR=1 adds picom;
// SOAK_SCREENSHOTS, SOAK_RECORDINGS, SOAK_REEDITS change the counts;
// SOAK_READS=<file> appends each per-cycle read there as a line of JSON)

import { resolve } from 'node:path';

const build = resolve(process.argv[2] ?? 'build/release');
process.env.VELMORA_BINARY = `${build}/bin/velmora`;
const { FULL, runSoak } = await import('../tests/e2e/soak.mjs');

const count = (name, fallback) => (process.env[name] === undefined ? fallback : Number(process.env[name]));
const started = Date.now();
try {
  await runSoak({
    screenshots: count('SOAK_SCREENSHOTS', FULL.screenshots),
    recordings: count('SOAK_RECORDINGS', FULL.recordings),
    reedits: count('SOAK_REEDITS', FULL.reedits),
    compositor: process.env.SOAK_COMPOSITOR === '1',
    readsFile: process.env.SOAK_READS,
  });
  console.log(`soak passed in ${((Date.now() - started) / 60000).toFixed(1)} min`);
} catch (error) {
  console.error(`soak failed: ${error.message}`);
  process.exit(1);
}
