// Speed of one hover move through the element drag controller and the
// selection reducer over a busy desktop (500 windows, 64 elements), in Node.
// A benchmark, not a test: it reports the median and never fails on time.
//   node tests/bench/selectionHover.bench.mjs
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';
import { createServer } from 'vite';

const webRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const server = await createServer({
  root: webRoot,
  configFile: path.join(webRoot, 'vite.config.ts'),
  logLevel: 'silent',
  server: { middlewareMode: true, hmr: false, watch: null },
  appType: 'custom',
});
try {
  const { selectionReducer, createSelectionState } = await server.ssrLoadModule('/src/capture/selection/selectionReducer.ts');
  const { ElementDragController } = await server.ssrLoadModule('/src/capture/elementDrag/ElementDragController.ts');
  const { pointerOptions } = await server.ssrLoadModule('/src/capture/overlay/overlayRules.ts');

  const display = { id: 'd', framePoints: { x: 0, y: 0, width: 3840, height: 2160 }, scaleFactor: 1, pixelSize: { width: 3840, height: 2160 } };
  const windows = Array.from({ length: 500 }, (_, i) => ({
    id: `w${i}`,
    displayId: 'd',
    ownerName: 'App',
    title: `Window ${i}`,
    framePoints: { x: (i * 37) % 3000, y: (i * 53) % 1800, width: 400 + (i % 7) * 30, height: 300 + (i % 5) * 20 },
    layer: i % 11 === 0 ? 3 : 0,
    zIndex: i,
    isOnScreen: true,
  }));
  const uiElements = Array.from({ length: 64 }, (_, i) => ({
    id: `e${i}`,
    displayId: 'd',
    kind: i % 3 === 0 ? 'webElement' : 'button',
    framePoints: { x: (i * 61) % 3600, y: (i * 29) % 2000, width: 120, height: 32 },
    zIndex: i,
  }));
  let state = createSelectionState(display, windows, uiElements, null);
  const controller = new ElementDragController(() => ({
    state,
    dispatch: (action) => {
      state = selectionReducer(state, action);
    },
    available: true,
    enabled: false,
    resolve: async () => null,
    status: () => {},
  }));
  const options = pointerOptions({
    workflow: 'screenshot',
    windowRecording: true,
    hoveredElement: false,
    resizing: false,
    altHeld: false,
    textCapture: false,
    defaultLaunch: true,
  });

  const RUNS = 20_000;
  const samples = new Float64Array(RUNS);
  for (let i = 0; i < RUNS + 2_000; i += 1) {
    const point = { x: (i * 17) % 3840, y: (i * 11) % 2160 };
    const start = performance.now();
    controller.dispatch({ type: 'pointerMove', point, pointerId: 1, shiftKey: false, ...options });
    const elapsed = performance.now() - start;
    if (i >= 2_000) samples[i - 2_000] = elapsed;
  }
  const sorted = Array.from(samples).sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)] * 1000;
  const p95 = sorted[Math.floor(sorted.length * 0.95)] * 1000;
  console.log(`hover pointerMove, 500 windows + 64 elements: median ${median.toFixed(1)} µs, p95 ${p95.toFixed(1)} µs (target ≤ 50 µs median)`);
} finally {
  await server.close();
}
