// Serves the built bundle on loopback and drives Debian's Chromium through
// playwright-core. Never downloads a browser: the executable is the system one.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { preview } from 'vite';
import { chromium } from 'playwright-core';
import { installShellMock } from '../support/shellMock.mjs';

const webRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

export const CHROMIUM = process.env.VELMORA_CHROMIUM ?? '/usr/bin/chromium';

// The machine has no network but loopback: without these switches Chromium keeps
// trying to reach its update and sync services on every start.
export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// The shell serves local files under asset://, which Chromium here cannot
// fetch: an image asking for one gets a 1 × 1 PNG instead, or the URL a test
// set for that path in window.__VELMORA_ASSETS__. Self-contained, for
// page.addInitScript.
function serveAssetImages() {
  const ONE_PIXEL =
    'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
  const PREFIX = 'asset://localhost/';
  window.__VELMORA_ASSETS__ = new Map();
  const served = (value) => {
    const text = String(value);
    if (!text.startsWith(PREFIX)) return value;
    return window.__VELMORA_ASSETS__.get(decodeURIComponent(text.slice(PREFIX.length))) ?? ONE_PIXEL;
  };
  const setAttribute = Element.prototype.setAttribute;
  Element.prototype.setAttribute = function (name, value) {
    return setAttribute.call(this, name, this instanceof HTMLImageElement && name === 'src' ? served(value) : value);
  };
  const src = Object.getOwnPropertyDescriptor(HTMLImageElement.prototype, 'src');
  Object.defineProperty(HTMLImageElement.prototype, 'src', {
    ...src,
    set(value) {
      src.set.call(this, served(value));
    },
  });
}

/** Starts the preview server and a browser with a fresh profile; `close` undoes both. */
export async function startHarness() {
  const server = await preview({
    root: webRoot,
    configFile: path.join(webRoot, 'vite.config.ts'),
    logLevel: 'silent',
    preview: { host: '127.0.0.1', port: 0, strictPort: false, open: false },
  });
  const address = server.httpServer.address();
  if (!address || typeof address === 'string') throw new Error('preview server has no TCP address');
  const baseUrl = `http://127.0.0.1:${address.port}`;

  const userDataDir = await mkdtemp(path.join(tmpdir(), 'velmora-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
  });

  return {
    baseUrl,
    context,
    async newPage() {
      return context.newPage();
    },
    /**
     * Opens index.html with the shell mocked. `bootstrap` becomes the window
     * bootstrap global and `answers` maps command names to their answers, both
     * in place before the page's first script runs.
     */
    async openPage({ search = '', bootstrap, answers = {}, colorScheme = 'dark' } = {}) {
      const page = await context.newPage();
      await page.emulateMedia({ colorScheme });
      await page.addInitScript(installShellMock);
      await page.addInitScript(serveAssetImages);
      await page.addInitScript(
        ({ bootstrap, answers }) => {
          if (bootstrap !== undefined) window.__VELMORA_WINDOW_BOOTSTRAP__ = bootstrap;
          for (const [name, value] of Object.entries(answers)) window.__VELMORA_SHELL_MOCK__.answer(name, value);
        },
        { bootstrap, answers },
      );
      await page.goto(`${baseUrl}/index.html${search}`);
      return page;
    },
    async close() {
      await context.close();
      await new Promise((resolve) => server.httpServer.close(resolve));
      await rm(userDataDir, { recursive: true, force: true });
    },
  };
}
