// Commands beside a long one, in the real app on a private Xvfb with openbox and
// PulseAudio: while a 2 GiB finished recording is saved (`save_recording`, a
// whole-file copy with its syncs), History lists and searches 200 items
// (`query_history`) and a second recording is started, paused, resumed and
// stopped. Every round trip is timed
// inside the page, from the bridge call to its answer; target 100 ms each while
// the save runs. The save's own duration is printed beside them, with the load
// average. A benchmark, not a test: it reports and never fails on time.
//   VELMORA_BINARY=build/release/bin/velmora node bench/commands_beside_save.mjs

import { execFileSync } from 'node:child_process';
import { readFileSync, rmSync, statSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { join } from 'node:path';

import { velmoraBinary, withVelmora } from '../tests/e2e/harness.mjs';
import { RECORDING_SETTINGS, invoke, openOverlayPage, waitFor } from '../tests/e2e/desktopTools.mjs';
import { createLibrary, seedScreenshots } from '../tests/e2e/seedHistory.mjs';

const SAVE_BYTES = 2 * 1024 * 1024 * 1024;
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const ms = (value) => `${value.toFixed(1)} ms`;

// Grows a file to SAVE_BYTES with real blocks (a sparse file would copy its
// holes for free).
function growTo(path) {
  const grow = SAVE_BYTES - statSync(path).size;
  execFileSync('dd', ['if=/dev/zero', `of=${path}`, 'bs=1M', `count=${Math.ceil(grow / 1048576)}`,
    'oflag=append', 'conv=notrunc,fsync', 'status=none']);
}

// One command from the current page, timed there: { ok, value|error, ms }.
function timedInvoke(session, command, args = {}) {
  return session.call('POST', '/execute/async', {
    script: `const done = arguments[arguments.length - 1];
      const started = performance.now();
      window.__VELMORA_IPC__.invoke(arguments[0], arguments[1]).then(
        (value) => done({ ok: true, value, ms: performance.now() - started }),
        (error) => done({ ok: false, error, ms: performance.now() - started }));`,
    args: [command, args],
  });
}

// Starts a command from the current page without waiting; its end is kept in
// the page as window.__benchSave = { ms, ok }.
function startInPage(session, command, args) {
  return session.execute(
    `window.__benchSave = null;
     const started = performance.now();
     window.__VELMORA_IPC__.invoke(arguments[0], arguments[1]).then(
       () => { window.__benchSave = { ok: true, ms: performance.now() - started }; },
       (error) => { window.__benchSave = { ok: false, error, ms: performance.now() - started }; });
     return true;`,
    [command, args],
  );
}

await withVelmora(
  async (session, app) => {
    await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the first window');
    await openOverlayPage(session, app, 'velmora://record/area');
    const displayId = new URL(await session.url()).searchParams.get('displayId');
    const region = { kind: 'region', displayId, rectPoints: { x: 100, y: 100, width: 800, height: 600 } };
    const phase = async () => (await invoke(session, 'recording_status')).value;
    const record = async () => {
      const started = await invoke(session, 'start_recording', { request: region, settings: RECORDING_SETTINGS });
      if (!started.ok) throw new Error(`start_recording: ${JSON.stringify(started)}`);
      await waitFor(async () => (await phase())?.phase === 'recording', 'the recorder records', 600);
      return started.value.sessionId;
    };

    // The recording to save: a short one, stopped, its file then grown.
    const saved = await record();
    await sleep(1000);
    const stopped = await invoke(session, 'stop_recording', { sessionId: saved });
    if (!stopped.ok) throw new Error(`stop_recording: ${JSON.stringify(stopped)}`);
    const completed = await waitFor(async () => {
      const now = await phase();
      if (now?.phase === 'failed') throw new Error(`the recording failed: ${JSON.stringify(now.error)}`);
      return now?.phase === 'completed' ? now : null;
    }, 'the recording completes', 1200);
    growTo(completed.result.deliverables[0].path);

    const destination = join(app.env.HOME, 'saved.mp4');
    await startInPage(session, 'save_recording', { sessionId: saved, destination });
    // A second recording is started, paused, resumed and stopped meanwhile.
    const startedLive = await timedInvoke(session, 'start_recording', { request: region, settings: RECORDING_SETTINGS });
    if (!startedLive.ok) throw new Error(`start_recording: ${JSON.stringify(startedLive)}`);
    const live = startedLive.value.sessionId;
    const startedDuring = !!(await session.execute('return !window.__benchSave;'));
    console.log(`start_recording beside the save: ${ms(startedLive.ms)}${startedDuring ? '' : ' (answered only after the save ended)'}`);
    await waitFor(async () => (await phase())?.phase === 'recording', 'the second recording records', 600);
    // Each answer is kept with whether the save was still running when it came:
    // one held behind the save answers only after it.
    const history = [];
    const control = { pause: [], resume: [], stop: [] };
    const during = async () => !(await session.execute('return window.__benchSave;'));
    const keep = async (list, answer) => list.push({ ms: answer.ms, during: await during() });
    let round = 0;
    while (await during()) {
      if (round < 3 && (await phase())?.phase === 'recording') {
        await keep(control.pause, await timedInvoke(session, 'pause_recording', { sessionId: live }));
        await waitFor(async () => (await phase())?.phase === 'paused', 'the recording pauses', 600);
        await keep(control.resume, await timedInvoke(session, 'resume_recording', { sessionId: live }));
        await waitFor(async () => (await phase())?.phase === 'recording', 'the recording resumes', 600);
        round += 1;
      } else if (round === 3) {
        await keep(control.stop, await timedInvoke(session, 'stop_recording', { sessionId: live }));
        round += 1;
      }
      await keep(history, await timedInvoke(session, 'query_history', { query: { favoritesOnly: false, limit: 50 } }));
      await keep(history, await timedInvoke(session, 'query_history', { query: { favoritesOnly: false, limit: 50, search: 'Seeded 1' } }));
    }
    const save = await session.execute('return window.__benchSave;');
    console.log(`save_recording of 2 GiB: ${save.ok ? 'saved' : JSON.stringify(save.error)} in ${ms(save.ms)} [load ${load()}]`);
    for (const [name, kept] of [['query_history', history], ...Object.entries(control).map(([n, v]) => [`${n}_recording`, v])]) {
      if (kept.length === 0) {
        console.log(`${name} during the save: none started`);
        continue;
      }
      const values = kept.map((k) => k.ms);
      const late = kept.filter((k) => !k.during).length;
      console.log(`${name} during the save (${kept.length}): median ${ms(median(values))}, max ${ms(Math.max(...values))}` +
        (late > 0 ? `, ${late} answered only after the save ended` : ''));
    }
    rmSync(destination, { force: true });
  },
  {
    screen: '1920x1080',
    pulse: true,
    args: ['--show-coordinator'],
    async prepare(env) {
      await createLibrary(velmoraBinary, env);
      // A library of 200 screenshots to list and search (files absent: rows are what is read).
      const rows = Array.from({ length: 200 }, (_, i) => ({
        id: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
        createdAtMs: 1_700_000_000_000 + i * 60_000,
        title: `Seeded ${i}`,
        width: 640,
        height: 360,
        sizeBytes: 4096,
        missing: true,
      }));
      seedScreenshots(env, rows);
    },
  },
);
