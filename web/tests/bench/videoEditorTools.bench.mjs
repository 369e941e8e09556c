// Speed of the video editor's tools in headless Chromium over the mocked
// bridge: a click on a rail button or the export menu trigger to the next
// painted frame, and what the video export flow adds around the export
// command itself (dialog and save answered at once). A benchmark, not a test:
// it reports medians and never fails.
//   node tests/bench/videoEditorTools.bench.mjs
import { startModuleHarness } from '../browser/modules.mjs';
import { videoProject } from '../browser/videoProject.mjs';

const RUNS = 15;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const harness = await startModuleHarness();
try {
  const page = await harness.blankPage();
  await page.setViewportSize({ width: 1280, height: 720 });
  await page.evaluate(async (project) => {
    const { mountVideoEditor } = await import('/tests/browser/mountVideoEditor.tsx');
    await mountVideoEditor({ project });
    const bridge = window.__bridge;
    bridge.handle('default_video_export_name', () => 'edit.mp4');
    bridge.handle('plugin:dialog|save', () => '/home/user/Videos/edit.mp4');
    bridge.handle('export_video_project', () => {
      window.__commandStarted = performance.now();
      return new Promise((resolve) => setTimeout(() => {
        window.__commandEnded = performance.now();
        resolve('complete');
      }, 50));
    });
  }, videoProject());
  await page.getByRole('slider', { name: 'Video playhead' }).waitFor();

  // A click, then the frame painted after the one that showed it.
  const clickToPaint = (selector) => page.evaluate((selector) => new Promise((done) => {
    const target = document.querySelector(selector);
    const started = performance.now();
    target.click();
    requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - started)));
  }), selector);

  const panels = [];
  const menus = [];
  for (let run = 0; run < RUNS; run += 1) {
    panels.push(await clickToPaint('button[data-tool="focus"]'));
    await clickToPaint('button[data-tool="focus"]');
    menus.push(await clickToPaint('button[aria-label="More export options"]'));
    await clickToPaint('button[aria-label="More export options"]');
  }

  const overheads = [];
  for (let run = 0; run < RUNS; run += 1) {
    overheads.push(await page.evaluate(() => new Promise((done) => {
      const started = performance.now();
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true, bubbles: true }));
      // Until this run's command has ended, the line still reads the last result or "Exporting…".
      const step = () => {
        if (document.querySelector('.video-editor__status')?.textContent === 'Exported' && window.__commandEnded > started) {
          done(performance.now() - started - (window.__commandEnded - window.__commandStarted));
        } else requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    })));
  }

  console.log(`rail button click to painted panel: median ${median(panels).toFixed(1)} ms (target 50 ms)`);
  console.log(`export menu click to painted menu: median ${median(menus).toFixed(1)} ms (target 50 ms)`);
  console.log(`video export flow over its command: median ${median(overheads).toFixed(1)} ms (target 100 ms)`);
} finally {
  await harness.close();
}
