// Region starts of a recording in the real app: velmora on a private 1920x1080
// Xvfb with openbox and a PulseAudio null sink (tests/e2e/harness.mjs), driven
// through WebKitWebDriver from the record overlay's own page, with the real
// recorder. For each start it measures, from the moment the page sends
// `start_recording`:
//   (a) until the page holds the reply (target: median at most 250 ms);
//   (b) until the X server reports the "Velmora Recording Border" window
//       mapped, as an X event listener on the root window sees it (target:
//       median at most 80 ms).
// Beside them in the same run: the round trip of `recording_status` from the
// same page (the bridge's floor) and the helper's `recording-input-devices`,
// which every start asks, run on its own. Each recording is cancelled and
// awaited before the next start.
// Two passes: the helpers as built, then a `velmora` beside a stand-in
// `velmora-native` that answers `recording-input-devices` at once (from the
// first real answer) and hands every other command to the real helper, so the
// second pass times the start itself with a probe that answers at once (the
// targets' condition). The app finds its helper beside its own executable,
// hence the hard-linked copy of `velmora` in a folder of its own.
// Usage: node bench/recording_start.mjs <build dir>   (RUNS=n, default 15)

import { spawn } from 'node:child_process';
import { chmodSync, copyFileSync, linkSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { loadavg } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const build = resolve(process.argv[2] ?? 'build/bench');
process.env.VELMORA_BINARY = join(build, 'bin/velmora');
const runs = Number(process.env.RUNS ?? 15);
const warmups = 2;

const { withVelmora, sleep } = await import('../tests/e2e/harness.mjs');
const { LIVE_RECORDING_PHASES, RECORDING_SETTINGS, invoke, openOverlayPage, run, waitFor } = await import(
  '../tests/e2e/desktopTools.mjs'
);

const BORDER = 'Velmora Recording Border';
const AREA = { x: 100, y: 100, width: 800, height: 600 };

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const ms = (value) => `${value.toFixed(1)} ms`;
const list = (values) => values.map((v) => v.toFixed(0)).join(' ');

// Times one command from the page itself: the wall instant it was sent (for the
// map listener's clock) and the milliseconds until its reply.
function timed(session, command, args) {
  return session.call('POST', '/execute/async', {
    script: `const done = arguments[arguments.length - 1];
      const sent = performance.timeOrigin + performance.now();
      const started = performance.now();
      window.__VELMORA_IPC__.invoke(arguments[0], arguments[1]).then(
        (value) => done({ ok: true, value, sent, elapsed: performance.now() - started }),
        (error) => done({ ok: false, error, sent, elapsed: performance.now() - started }));`,
    args: [command, args],
  });
}

// The map listener's lines, kept in arrival order.
function watchMaps(env) {
  const child = spawn('/usr/bin/python3', [join(here, 'map_watch.py')], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const maps = [];
  let ready;
  const started = new Promise((done) => {
    ready = done;
  });
  createInterface({ input: child.stdout }).on('line', (line) => {
    const event = JSON.parse(line);
    if (event.ready) ready();
    else maps.push(event);
  });
  return { child, maps, started };
}

async function helperMs(env) {
  const started = process.hrtime.bigint();
  const { code } = await run(join(build, 'bin/velmora-native'), ['recording-input-devices'], env);
  if (code !== 0) throw new Error(`recording-input-devices exited with ${code}`);
  return Number(process.hrtime.bigint() - started) / 1e6;
}

async function measure(binary) {
  let measured = null;
  await withVelmora(
  async (session, app) => {
    await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the first window');
    const watch = watchMaps(app.env);
    try {
      await watch.started;
      await openOverlayPage(session, app, 'velmora://record/area');
      const displayId = new URL(await session.url()).searchParams.get('displayId');
      const request = { kind: 'region', displayId, rectPoints: AREA };
      // The driver's script calls now and then fail on a loaded machine; a
      // status read is asked again rather than ending the run.
      const status = async () => {
        for (let attempt = 0; ; attempt += 1) {
          try {
            const answer = await invoke(session, 'recording_status');
            if (answer.ok) return answer.value;
            throw new Error(JSON.stringify(answer));
          } catch (error) {
            if (attempt >= 5) throw error;
            await sleep(250);
          }
        }
      };

      const replies = [];
      const mapped = [];
      const floor = [];
      const helper = [];
      for (let i = 0; i < warmups + runs; i += 1) {
        await sleep(300);
        const probe = await timed(session, 'recording_status', {});
        const start = await timed(session, 'start_recording', { request, settings: RECORDING_SETTINGS });
        if (!start.ok) throw new Error(`start ${i}: ${JSON.stringify(start.error)}`);
        const map = await waitFor(
          () => watch.maps.find((m) => m.name === BORDER && m.ms >= start.sent - 1),
          'the border is mapped',
        );
        watch.maps.length = 0;
        const answer = await invoke(session, 'cancel_recording', { sessionId: start.value.sessionId });
        if (!answer.ok) throw new Error(`cancel ${i}: ${JSON.stringify(answer.error)}`);
        await waitFor(async () => {
          const now = await status();
          return !now || !LIVE_RECORDING_PHASES.includes(now.phase);
        }, 'the cancelled recording ends', 600);
        if (i < warmups) continue;
        replies.push(start.elapsed);
        mapped.push(map.ms - start.sent);
        floor.push(probe.elapsed);
        helper.push(await helperMs(app.env));
      }

      measured = { replies, mapped, floor, helper };
    } finally {
      watch.child.kill('SIGTERM');
    }
  },
  { screen: '1920x1080', pulse: true, args: ['--show-coordinator'], binary },
  );
  return measured;
}

// A folder with a hard link to velmora (a copy across file systems) and the
// stand-in helper.
function standInFolder() {
  const folder = mkdtempSync(join(build, 'recording-start-'));
  const app = join(folder, 'velmora');
  try {
    linkSync(join(build, 'bin/velmora'), app);
  } catch {
    copyFileSync(join(build, 'bin/velmora'), app);
    chmodSync(app, 0o755);
  }
  const real = join(build, 'bin/velmora-native');
  const cache = join(folder, 'input-devices.json');
  writeFileSync(
    join(folder, 'velmora-native'),
    `#!/bin/sh
if [ "$1" = recording-input-devices ] && [ "$#" -eq 1 ]; then
  if [ ! -s '${cache}' ]; then '${real}' "$@" > '${cache}.part' && mv '${cache}.part' '${cache}' || exit 1; fi
  exec cat '${cache}'
fi
exec '${real}' "$@"
`,
    { mode: 0o755 },
  );
  return { folder, app };
}

const report = (name, { replies, mapped, floor, helper }) => {
  console.log(`${name}: start_recording to reply: median ${ms(median(replies))} (${list(replies)}); target <= 250 ms`);
  console.log(`${name}: start_recording to border mapped: median ${ms(median(mapped))} (${list(mapped)}); target <= 80 ms`);
  console.log(`${name}: recording_status round trip (bridge floor): median ${ms(median(floor))}`);
  console.log(`${name}: velmora-native recording-input-devices alone: median ${ms(median(helper))}`);
  console.log(`${name}: reply ${median(replies) <= 250 ? 'within' : 'above'} 250 ms, ` +
    `border ${median(mapped) <= 80 ? 'within' : 'above'} 80 ms`);
};

const loads = [];
const real = await measure(join(build, 'bin/velmora'));
loads.push(loadavg());
const standIn = standInFolder();
let answeredAtOnce;
try {
  answeredAtOnce = await measure(standIn.app);
  loads.push(loadavg());
} finally {
  rmSync(standIn.folder, { recursive: true, force: true });
}
for (const [one, five, fifteen] of loads) {
  console.log(`load average after a pass: ${one.toFixed(2)} ${five.toFixed(2)} ${fifteen.toFixed(2)} (${runs} starts)`);
}
report('helpers as built', real);
report('input devices answered at once', answeredAtOnce);
