// Time from a press on Copy to the completion command being sent, for a 4K
// screenshot with 20 annotations on a gradient background (rendering, colour
// metadata and Base64 included), and for a repeated press that hits the render
// cache. A benchmark, not a test: it reports medians and never fails on time.
//   node tests/bench/editorCopy.bench.mjs
import { startModuleHarness } from '../browser/modules.mjs';

const RUNS = 5;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const SESSION = '0f8fad5b-d9cb-469f-a165-70867728950e';

const annotations = Array.from({ length: 20 }, (_, i) => {
  const x = 0.05 + (i % 5) * 0.18;
  const y = 0.1 + Math.floor(i / 5) * 0.2;
  const style = { color: '#ff315f', opacity: 1, strokeWidth: 0.006 };
  if (i % 3 === 0) return { id: `a${i}`, kind: 'rectangle', rect: { x, y, width: 0.12, height: 0.12 }, ...style };
  if (i % 3 === 1) return { id: `a${i}`, kind: 'arrow', start: { x, y }, end: { x: x + 0.1, y: y + 0.1 }, ...style };
  return { id: `a${i}`, kind: 'text', origin: { x, y }, text: `Note ${i}`, fontSize: 0.04, textLayout: 'inline', ...style };
});
const background = { kind: 'gradient', color: '#DCE6FFFF', secondaryColor: '#EEDFFAFF', angleDegrees: 135, padding: 'medium', cornerRadius: 'medium', shadow: true };

const harness = await startModuleHarness();
try {
  const page = await harness.blankPage();
  await page.setViewportSize({ width: 1600, height: 1000 });
  const first = [];
  const cached = [];
  for (let run = 0; run < RUNS; run++) {
    await page.evaluate(
      async ({ annotations, background, SESSION }) => {
        const { mountEditor } = await import('/tests/browser/mountEditor.ts');
        const { newDocument } = await import('/src/annotations/model/document.ts');
        const image = { sessionId: SESSION, sourcePath: '/tmp/capture.png', widthPixels: 3840, heightPixels: 2160, scaleFactor: 1, target: { kind: 'region', displayId: '1', rectPoints: { x: 0, y: 0, width: 3840, height: 2160 } } };
        // Refusing the completion keeps the editor open for the repeated press.
        const answers = { complete_copied_session: "fn:throw { code: 'internal', message: 'kept open', recoverable: true };" };
        window.__sent = [];
        await mountEditor({ width: 3840, height: 2160, answers, sessionId: SESSION, props: { initialDocument: { ...newDocument(image), annotations }, initialBackground: background, displayFrame: { x: 0, y: 0, width: 1600, height: 1000 }, previewRect: { x: 40, y: 100, width: 1520, height: 860 } } });
        // Stamped where the page hands the command to the shell, before the mock copies its arguments.
        const ipc = window.__VELMORA_IPC__;
        const invoke = ipc.invoke.bind(ipc);
        ipc.invoke = (cmd, args) => {
          if (cmd === 'complete_copied_session') window.__sent.push(performance.now());
          return invoke(cmd, args);
        };
        window.__pressed = [];
        document.addEventListener('pointerdown', () => window.__pressed.push(performance.now()), true);
      },
      { annotations, background, SESSION },
    );
    const copy = page.getByRole('button', { name: 'Copy', exact: true });
    for (const samples of [first, cached]) {
      const before = await page.evaluate(() => window.__sent.length);
      await copy.click();
      await page.waitForFunction((n) => window.__sent.length > n && !document.querySelector('.annotation-editor[data-busy]'), before);
      samples.push(await page.evaluate(() => window.__sent.at(-1) - window.__pressed.at(-1)));
    }
  }
  console.log(`copy of a 3840 × 2160 screenshot with 20 annotations: median ${median(first).toFixed(1)} ms (target 500 ms)`);
  console.log(`repeated copy from the render cache: median ${median(cached).toFixed(1)} ms (target 50 ms)`);
} finally {
  await harness.close();
}
