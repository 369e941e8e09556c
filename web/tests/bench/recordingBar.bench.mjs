// Speed of the recording control bar in headless Chromium over the mocked
// bridge: a `recording-state-changed` carrying 2,048 markers and 512 ranges to
// the next painted frame, and the script time of one 250 ms clock tick. A
// benchmark, not a test: it reports medians and never fails.
//   node tests/bench/recordingBar.bench.mjs
import { startHarness } from '../browser/harness.mjs';

const EVENTS = 100;
const TICKS = 40;
const SESSION = '6f1c2a57-3e0b-4d5f-9a1e-0c2b7d8e9f10';
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const snapshot = (revision, phase, activeDurationMs) => ({
  sessionId: SESSION,
  revision,
  phase,
  activeDurationMs,
  markers: Array.from({ length: 2048 }, (_, i) => ({ id: `m${i}`, timestampMs: i * 500, kind: i % 7 === 0 ? 'accepted' : 'normal' })),
  rejectedRanges: Array.from({ length: 512 }, (_, i) => ({ id: `r${i}`, startMs: i * 2000, endMs: i * 2000 + 900 })),
  settings: {},
  health: { screen: 'healthy', microphone: 'healthy', storage: 'healthy' },
});

// Times each clock tick: its callback and the render task React queues behind
// it (a message, like this one; a timeout would be clamped inside an interval).
function timeClockTicks() {
  window.__VELMORA_TICKS__ = [];
  const original = window.setInterval;
  window.setInterval = (callback, delay, ...rest) =>
    original(
      () => {
        const started = performance.now();
        callback(...rest);
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          const layout = document.querySelector('.recording-bar')?.getBoundingClientRect();
          if (layout) window.__VELMORA_TICKS__.push(performance.now() - started);
        };
        channel.port2.postMessage(null);
      },
      delay,
      ...rest,
    );
}

const harness = await startHarness();
try {
  const page = await harness.newPage();
  await page.addInitScript(timeClockTicks);
  const { installShellMock } = await import('../support/shellMock.mjs');
  await page.addInitScript(installShellMock);
  await page.addInitScript((status) => {
    const mock = window.__VELMORA_SHELL_MOCK__;
    mock.answer('get_app_settings', { theme: 'dark', language: 'en' });
    mock.answer('recording_status', status);
    mock.answer('take_recording_cancel_request', null);
  }, snapshot(1, 'paused', 0));
  await page.setViewportSize({ width: 460, height: 96 });
  await page.goto(`${harness.baseUrl}/index.html?view=recording-control`);
  await page.waitForSelector('main.recording-bar');

  const repaints = [];
  for (let i = 0; i < EVENTS; i += 1) {
    const next = snapshot(i + 2, 'paused', (i + 1) * 1000);
    repaints.push(
      await page.evaluate(
        ({ next, expected }) =>
          new Promise((done) => {
            const time = document.querySelector('.recording-bar__time');
            const started = performance.now();
            // Script, render and layout up to the frame that paints the change.
            const observer = new MutationObserver(() => {
              if (time.textContent !== expected) return;
              observer.disconnect();
              document.querySelector('.recording-bar').getBoundingClientRect();
              done(performance.now() - started);
            });
            observer.observe(time, { childList: true, characterData: true, subtree: true });
            window.__VELMORA_SHELL_MOCK__.emit('recording-state-changed', next);
            setTimeout(() => {
              observer.disconnect();
              done(Number.NaN);
            }, 5000);
          }),
        { next, expected: `${String(Math.floor((i + 1) / 60)).padStart(2, '0')}:${String((i + 1) % 60).padStart(2, '0')}` },
      ),
    );
  }

  await page.evaluate((next) => window.__VELMORA_SHELL_MOCK__.emit('recording-state-changed', next), snapshot(EVENTS + 2, 'recording', 0));
  await page.waitForFunction((count) => window.__VELMORA_TICKS__.length >= count, TICKS, { timeout: 60_000, polling: 250 });
  const ticks = await page.evaluate(() => window.__VELMORA_TICKS__);

  console.log(`state change with 2,048 markers and 512 ranges, rendered and laid out: median ${median(repaints).toFixed(1)} ms (target: within one 16 ms frame)`);
  console.log(`clock tick script time: median ${median(ticks).toFixed(2)} ms (target 1 ms)`);
} finally {
  await harness.close();
}
