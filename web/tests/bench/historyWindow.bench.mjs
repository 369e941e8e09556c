// Speed of the history windows over a library of 10,000 items served by a mock
// client in the page (headless Chromium): opening the full window to 50 cards
// laid out, and a quick-search keystroke to the updated list (the 180 ms delay
// taken off). A benchmark, not a test: it reports medians and never fails.
//   node tests/bench/historyWindow.bench.mjs
import { startModuleHarness } from '../browser/modules.mjs';

const RUNS = 15;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const harness = await startModuleHarness();
try {
  const page = await harness.blankPage();
  await page.setViewportSize({ width: 1040, height: 720 });
  await page.evaluate(() => {
    window.__rows = Array.from({ length: 10_000 }, (_, i) => ({
      id: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`, kind: 'screenshot', createdAtMs: 1_700_000_000_000 - i,
      title: `Capture ${i} ${['alpha', 'beta', 'gamma', 'delta'][i % 4]}`, mediaPath: `/data/${i}.png`, thumbnailPath: null,
      mimeType: 'image/png', widthPixels: 1440, heightPixels: 900, durationMs: null, thumbnailTimeMs: null, sizeBytes: 250_000,
      favorite: false, managed: true, missing: false, sourceSessionId: null, editProjectPath: null,
    }));
  });
  const query = `fn:const q = args[0]; const s = q.search && q.search.toLowerCase();
    const rows = s ? window.__rows.filter((r) => r.title.toLowerCase().includes(s)) : window.__rows;
    const items = rows.slice(0, q.limit);
    return { items, nextCursor: rows.length > q.limit ? { createdAtMs: items[items.length - 1].createdAtMs, id: items[items.length - 1].id } : null, hasAnyItems: true };`;
  const mount = (props) =>
    page.evaluate(async ({ props, query }) => {
      window.__mountedAt = performance.now();
      const { mountHistory } = await import('/tests/browser/mountHistory.tsx');
      await mountHistory({ view: 'history', props, answers: { query } });
    }, { props, query });
  const frameUntil = (check) =>
    page.evaluate((check) => new Promise((done) => {
      const probe = new Function(check);
      const step = () => (probe() ? done(performance.now()) : requestAnimationFrame(step));
      step();
    }), check);

  const opening = [];
  for (let run = 0; run < RUNS; run += 1) {
    await mount({});
    const shown = await frameUntil('return document.querySelectorAll(".history-card").length === 50;');
    opening.push(shown - (await page.evaluate(() => window.__mountedAt)));
  }

  const searching = [];
  await mount({ quick: true });
  await frameUntil('return document.querySelectorAll("[role=row]").length === 50;');
  for (let run = 0; run < RUNS; run += 1) {
    const word = ['gamma', 'delta', 'beta', 'alpha'][run % 4];
    const typed = await page.evaluate((word) => {
      const field = document.querySelector('input[type=search]');
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      setter.call(field, word);
      field.dispatchEvent(new Event('input', { bubbles: true }));
      return performance.now();
    }, word);
    const updated = await frameUntil(`const row = document.querySelector(".quick-history__title"); return !!row && row.textContent.endsWith(${JSON.stringify(word)}) && document.querySelectorAll("[role=row]").length === 50;`);
    searching.push(updated - typed - 180);
  }

  console.log(`open to 50 cards laid out: median ${median(opening).toFixed(1)} ms over ${RUNS} opens (the first page is asked for after 180 ms)`);
  console.log(`quick search keystroke to updated list, less the 180 ms delay: median ${median(searching).toFixed(1)} ms over ${RUNS} searches`);
} finally {
  await harness.close();
}
