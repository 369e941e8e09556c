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
    environment: 'jsdom',
    globals: true,
    include: ['src/**/*.test.{ts,tsx}', 'tests/unit/**/*.test.{ts,tsx}'],
    setupFiles: ['tests/support/setup.ts'],
    // Route modules load on demand; on a busy two-core machine the first import
    // of a view can take several seconds, which is not what these tests measure.
    testTimeout: 20_000,
  },
});
