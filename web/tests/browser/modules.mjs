// Serves the source tree through Vite's dev server so a test page can import
// modules directly (`await import('/src/...')`) and drive them in Chromium.
import { mkdtemp, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'vite';
import { chromium } from 'playwright-core';
import { CHROMIUM, CHROMIUM_ARGS } from './harness.mjs';

const webRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

/** `extraArgs` adds Chromium switches, such as the fake media devices. */
export async function startModuleHarness({ extraArgs = [] } = {}) {
  const server = await createServer({
    root: webRoot,
    configFile: path.join(webRoot, 'vite.config.ts'),
    logLevel: 'silent',
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false, watch: null },
  });
  await server.listen();
  const address = server.httpServer.address();
  if (!address || typeof address === 'string') throw new Error('dev server has no TCP address');
  const baseUrl = `http://127.0.0.1:${address.port}`;
  const userDataDir = await mkdtemp(path.join(tmpdir(), 'velmora-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: true,
    args: [...CHROMIUM_ARGS, ...extraArgs],
  });
  return {
    /** A blank page on the dev server's origin, so module imports resolve. */
    async blankPage() {
      const page = await context.newPage();
      await page.goto(`${baseUrl}/tests/browser/blank.html`);
      return page;
    },
    async close() {
      await context.close();
      await server.close();
      await rm(userDataDir, { recursive: true, force: true });
    },
  };
}

/**
 * Bundles the dependencies the test pages import into Vite's shared cache
 * (node_modules/.vite) by importing every mount module once. Test files run
 * two at a time, each with its own server; on a cold cache both servers bundle
 * and each swaps its result in over the other's, so a page importing from the
 * directory the second swap replaced failed with "Failed to fetch dynamically
 * imported module". With the cache made first, every server finds it current.
 */
export async function prepareModuleCache() {
  const here = path.join(webRoot, 'tests', 'browser');
  const mounts = (await readdir(here)).filter((name) => /^mount.*\.tsx?$/.test(name)).map((name) => `/tests/browser/${name}`);
  const harness = await startModuleHarness();
  try {
    const page = await harness.blankPage();
    await page.evaluate((urls) => Promise.all(urls.map((url) => import(url))), mounts);
  } finally {
    await harness.close();
  }
}

/**
 * Polls `check` until it holds. The deadline is generous: a loaded CI machine
 * runs a page many times slower than a desk does, and only a hang should fail.
 */
export async function waitUntil(page, check, what, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (await check()) return;
    await page.waitForTimeout(25);
  }
  throw new Error(`timed out waiting for ${what}`);
}
