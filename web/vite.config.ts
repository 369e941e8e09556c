import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';

// The bundle is loaded from the shell's own scheme, so every asset URL stays relative.
export default defineConfig({
  base: './',
  build: {
    // The module graph ships with the embedded bundle (.vite/manifest.json).
    manifest: true,
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
  },
  test: {
    globals: true,
    setupFiles: ['tests/support/setup.ts'],
    // Route modules load on demand; on a busy two-core machine the first import
    // of a view can take several seconds, which is not what these tests measure.
    testTimeout: 20_000,
    // One worker per processor, not Vitest's one fewer: the main process mostly
    // waits on its workers. On two cores one worker kept them 63% busy (137
    // CPU-s in 109 s); two workers finish in 71 s.
    maxWorkers: availableParallelism(),
    // A .tsx test renders, so it runs in jsdom; a .ts test is logic and runs in
    // plain node unless its first comment asks for `@vitest-environment jsdom`.
    // A jsdom window per file was the largest share of the run (about 0.7 s a
    // file on two cores), spent on files that never touch it.
    projects: [
      {
        extends: true,
        test: { name: 'views', environment: 'jsdom', include: ['src/**/*.test.tsx', 'tests/unit/**/*.test.tsx'] },
      },
      {
        extends: true,
        test: { name: 'logic', environment: 'node', include: ['src/**/*.test.ts', 'tests/unit/**/*.test.ts'] },
      },
    ],
  },
});
