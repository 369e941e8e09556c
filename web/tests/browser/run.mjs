// Runs every browser test file with node's test runner and exits with its status.
import { spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { prepareModuleCache } from './modules.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const files = readdirSync(here)
  .filter((name) => name.endsWith('.test.mjs'))
  .sort()
  .map((name) => path.join(here, name));

if (files.length === 0) {
  console.error('browser tests: no test files found');
  process.exit(1);
}

await prepareModuleCache();

// Two files at once: each starts its own server and Chromium (free port, own
// profile) and mostly waits on the page, so one at a time kept two cores half
// idle (141 s; two at once, 105 s). More at once only crowd the pages.
const result = spawnSync(process.execPath, ['--test', '--test-concurrency=2', ...files], { stdio: 'inherit' });
process.exit(result.status ?? 1);
