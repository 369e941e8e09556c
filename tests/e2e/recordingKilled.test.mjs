// A recording whose recorder and then app are killed (kill -9), in the real
// app with the real recorder: once while it records, once while the stop
// joins its segments. The next start removes the join's hidden temporaries,
// offers the interrupted recording first in the coordinator, and recovers it
// into an MP4 that decodes, filed in History; no temporary is left.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, readlinkSync, watch } from 'node:fs';
import { basename, join } from 'node:path';

import { sleep, withVelmora } from './harness.mjs';
import { dataFolder, sqlite } from './seedHistory.mjs';
import { RECORDING_SETTINGS, closeOverlaysFromPage, filesBelow, invoke, openOverlayPage, overlayHandles, run, switchTo, waitFor } from './desktopTools.mjs';

// The recorder runs as a program of its own.
const RECORDER = 'velmora-native-record';
const recordings = (env) => join(dataFolder(env), 'recordings');
const temporaries = (folder) => (existsSync(folder) ? filesBelow(folder).filter((f) => basename(f).endsWith('.partial')) : []);

// The processes of this test's HOME whose program is `program`.
function processesOf(env, program) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (basename(readlinkSync(`/proc/${pid}/exe`)) !== program) continue;
      const environ = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
      if (environ.includes(`HOME=${env.HOME}`)) found.push(Number(pid));
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

// Signals every process of `program`: how many were still there to take it.
function signalAll(env, program, signal) {
  return processesOf(env, program).filter((pid) => signalIfAlive(pid, signal)).length;
}

// False when the process ended between its listing and the signal.
function signalIfAlive(pid, signal) {
  try {
    process.kill(pid, signal);
    return true;
  } catch (error) {
    if (error.code === 'ESRCH') return false;
    throw error;
  }
}

const killAll = (env, program) => signalAll(env, program, 'SIGKILL');

// The fragments (a moof box and the mdat after it) wholly on disk in a
// fragmented MP4 the recorder is writing.
function fragmentsOnDisk(path) {
  let bytes;
  try {
    bytes = readFileSync(path);
  } catch {
    return 0;
  }
  let count = 0;
  let afterMoof = false;
  for (let at = 0; at + 8 <= bytes.length; ) {
    let size = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    if (size === 1 && at + 16 <= bytes.length) size = Number(bytes.readBigUInt64BE(at + 8));
    if (size < 8 || at + size > bytes.length) break;
    if (type === 'mdat' && afterMoof) count += 1;
    afterMoof = type === 'moof';
    at += size;
  }
  return count;
}

const segmentFiles = (folder) =>
  existsSync(folder) ? readdirSync(folder).filter((n) => /^segment-\d+\.mp4$/.test(n)).map((n) => join(folder, n)) : [];

// A stop signal lands when the process next leaves the kernel, so it may still
// run a few instructions after kill() returns: true once /proc shows it stopped.
function waitUntilStopped(pid, timeoutMs = 2000) {
  const nap = new Int32Array(new SharedArrayBuffer(4));
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const state = stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3);
      if (state === 'T' || state === 't') return true;
    } catch {
      return false;
    }
    Atomics.wait(nap, 0, 0, 1);
  }
  return false;
}

// Freezes a process: false when it was gone or did not stop.
const freeze = (pid) => signalIfAlive(pid, 'SIGSTOP') && waitUntilStopped(pid);

async function startRecording(session, app) {
  await openOverlayPage(session, app, 'velmora://record/area');
  const displayId = new URL(await session.url()).searchParams.get('displayId');
  const request = { kind: 'region', displayId, rectPoints: { x: 100, y: 100, width: 960, height: 540 } };
  const settings = { ...RECORDING_SETTINGS, systemAudio: true };
  const answer = await invoke(session, 'start_recording', { request, settings });
  assert.ok(answer.ok, JSON.stringify(answer));
  await closeOverlaysFromPage(session);
  await waitFor(async () => (await overlayHandles(session)).length === 0, 'the overlay closes');
  await switchTo(session, (page) => page.label === 'recording-control', 'the control bar page');
  await waitFor(async () => (await invoke(session, 'recording_status')).value?.phase === 'recording', 'recording', 600);
  return answer.value.sessionId;
}

// Kills the recorder, then the app, while the stop's join has its temporary
// written: false when the stop finished first. The recorder and the app are
// frozen, and seen stopped, before the temporary is looked for, so neither can
// rename it between the look and the kill. Both are found before the stop: a
// scan of /proc once the temporary shows outlasts most joins of the optimised build.
async function killDuringTheJoin(session, app, sessionId) {
  const folder = join(recordings(app.env), sessionId);
  const pids = [RECORDER, 'velmora'].map((program) => {
    const found = processesOf(app.env, program);
    assert.equal(found.length, 1, `one ${program} records`);
    return found[0];
  });
  let killed = false;
  const watcher = watch(folder, (_, name) => {
    if (killed || !String(name).endsWith('.partial')) return;
    if (!pids.every(freeze) || temporaries(folder).length === 0) {
      for (const pid of pids) signalIfAlive(pid, 'SIGCONT');
      return;
    }
    killed = killAll(app.env, RECORDER) === 1;
    if (killed) killAll(app.env, 'velmora');
  });
  try {
    await invoke(session, 'stop_recording', { sessionId }).catch(() => null);
    await waitFor(
      async () => killed || (await invoke(session, 'recording_status').catch(() => null))?.value?.phase === 'completed',
      'the stop ends',
      600,
    );
  } finally {
    watcher.close();
  }
  return killed;
}

const cases = [
  {
    name: 'while it records',
    kill: async (session, app, sessionId) => {
      // Past the first fragment (its first second, on disk) and into the next.
      const segments = join(recordings(app.env), sessionId, 'segments');
      await waitFor(() => segmentFiles(segments).some((f) => fragmentsOnDisk(f) >= 1), 'the first fragment on disk', 600);
      assert.equal(killAll(app.env, RECORDER), 1);
      assert.equal(killAll(app.env, 'velmora'), 1);
      return { sessionId, partial: false };
    },
  },
  {
    name: 'while the stop joins the segments',
    kill: async (session, app, first) => {
      // A short join may end before the kill lands (the optimised build joins
      // a few seconds in tens of milliseconds): another, longer recording then.
      let sessionId = first;
      for (let attempt = 0; attempt < 5; attempt += 1) {
        await sleep(Math.min(4000 * 2 ** attempt, 30000));
        if (await killDuringTheJoin(session, app, sessionId)) return { sessionId, partial: true };
        sessionId = await startRecording(session, app);
      }
      throw new Error('no stop was caught during its join');
    },
  },
];

for (const { name, kill } of cases) {
  test(`recorder and app killed ${name}: the next start recovers the recording`, async () => {
    await withVelmora(
      async (before, app) => {
        await before.until(() => before.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the first window');
        const killed = await kill(before, app, await startRecording(before, app));
        const folder = join(recordings(app.env), killed.sessionId);
        if (killed.partial) assert.notDeepEqual(temporaries(folder), [], 'the join left its temporary');
        await waitFor(() => processesOf(app.env, 'velmora').length === 0, 'the app is gone');

        const session = await app.restart();
        await switchTo(session, (page) => page.label === 'coordinator', 'the coordinator page');
        // The offer is the first thing in the coordinator's body.
        await waitFor(() => session.execute('return !!document.querySelector(".recovery__item");'), 'the recovery offer');
        const leading = await session.execute(
          'return document.querySelector(".coordinator__body")?.firstElementChild?.className ?? null;',
        );
        assert.equal(leading, 'recovery');
        const candidates = await invoke(session, 'list_recoverable_recordings');
        assert.ok(candidates.ok, JSON.stringify(candidates));
        assert.deepEqual(
          candidates.value.map((c) => c.sessionId),
          [killed.sessionId],
        );
        assert.deepEqual(temporaries(recordings(app.env)), []);

        const destination = join(app.env.HOME, 'recovered.mp4');
        const recovered = await invoke(session, 'recover_recording', { sessionId: killed.sessionId, destination });
        if (!recovered.ok) { const { cpSync } = await import('node:fs'); cpSync(dataFolder(app.env), `/tmp/rkdbg-${process.pid}`, { recursive: true }); }
        assert.ok(recovered.ok, JSON.stringify(recovered));
        const decoded = await run('ffmpeg', ['-nostdin', '-v', 'error', '-i', destination, '-f', 'null', '-'], app.env);
        assert.equal(decoded.code, 0, decoded.err);
        assert.equal(decoded.err, '');
        const probed = await run(
          'ffprobe',
          ['-v', 'error', '-show_entries', 'stream=codec_type:format=duration', '-of', 'csv=p=0', destination],
          app.env,
        );
        const [video, audio, duration] = probed.out.trim().split('\n');
        assert.deepEqual([video, audio], ['video', 'audio'], probed.out);
        assert.ok(Number(duration) >= 1, probed.out);
        assert.deepEqual(temporaries(recordings(app.env)), []);
        assert.deepEqual(temporaries(app.env.HOME).filter((f) => !f.startsWith('.cache')), []);
        const filed = sqlite(app.env, `SELECT count(*) FROM history_items WHERE source_session_id = '${killed.sessionId}';`);
        assert.equal(filed.trim(), '1');
      },
      { screen: '1920x1080', pulse: true, args: ['--show-coordinator'] },
    );
  });
}
