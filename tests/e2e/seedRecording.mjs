// Seeds one finished recording into an end-to-end HOME, as a stop would have
// left it: the session folder under the data folder's `recordings` with its
// share video and screen track (a testsrc2 clip made by ffmpeg), a completed
// manifest.json, an empty journal, and its `recording` row in the history
// library. Run after createLibrary, which also writes the settings file whose
// recording defaults the manifest carries.

import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { randomUUID } from 'node:crypto';
import { join } from 'node:path';

import { dataFolder, sqlite } from './seedHistory.mjs';

export const recordingsFolder = (env) => join(dataFolder(env), 'recordings');

function run(program, args) {
  const result = spawnSync(program, args, { encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`${program} ${args.join(' ')} failed: ${result.stderr}`);
  return result.stdout;
}

/**
 * An H.264 clip of testsrc2 (with its burnt-in clock) at 30 fps; with `sound`, a mono 440 Hz AAC track;
 * `filter` (an ffmpeg video filter chain) draws on top of the picture; `keyframeIntervalFrames` sets the
 * GOP (the recorder's is one second), else x264 picks it.
 */
export function makeClip(path, { width, height, durationMs, sound = false, filter = null, speech = null, keyframeIntervalFrames = null }) {
  // A spoken file (a WAV) starts half a second in and is padded with silence to the end.
  const tone = ['-f', 'lavfi', '-i', 'sine=frequency=440:sample_rate=48000'];
  const audio = sound ? (speech ? ['-i', speech, '-af', 'adelay=500,apad'] : tone) : [];
  const audioCodec = sound ? ['-c:a', 'aac', '-ac', '1', '-ar', '48000'] : [];
  run('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-y',
    '-f', 'lavfi', '-i', `testsrc2=size=${width}x${height}:rate=30`, ...audio,
    '-t', String(durationMs / 1000), ...(filter ? ['-vf', filter] : []),
    '-c:v', 'libx264', '-preset', 'ultrafast', ...(keyframeIntervalFrames ? ['-g', String(keyframeIntervalFrames)] : []),
    '-pix_fmt', 'yuv420p', ...audioCodec, '-movflags', '+faststart',
    path,
  ]);
}

/** What ffprobe reads of a video file: { width, height, durationMs }. */
export function probe(path) {
  const out = JSON.parse(run('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries',
    'stream=width,height:format=duration', '-of', 'json', path]));
  return {
    width: out.streams[0].width,
    height: out.streams[0].height,
    durationMs: Math.round(Number(out.format.duration) * 1000),
  };
}

/** Answers { sessionId, folder, recording, historyId, editProject }. */
// With `microphone`, the clip's one audio track is the recorded microphone.
// `filter` draws on the clip's picture, `speech` (a WAV) is the microphone's sound (see makeClip).
export function seedRecording(env, { width = 1920, height = 1080, durationMs = 5000, microphone = false, filter = null, speech = null, keyframeIntervalFrames = null } = {}) {
  const sessionId = randomUUID();
  const folder = join(recordingsFolder(env), sessionId);
  mkdirSync(join(folder, 'segments'), { recursive: true, mode: 0o700 });
  const recording = join(folder, 'recording.mp4');
  const screen = join(folder, 'screen.mp4');
  makeClip(recording, { width, height, durationMs, sound: microphone, filter, speech, keyframeIntervalFrames });
  copyFileSync(recording, screen);
  const settings = JSON.parse(readFileSync(join(env.XDG_CONFIG_HOME, 'com.velmora.desktop/settings.json'), 'utf8'));
  const video = { codec: 'h264', durationMs, heightPixels: height, widthPixels: width };
  const manifest = {
    schemaVersion: 2,
    sessionId,
    createdAtMs: Date.now() - durationMs,
    state: 'completed',
    target: { kind: 'display', displayId: 'screen', windowId: null, rectPoints: { x: 0, y: 0, width, height } },
    // The helper checks the clip's audio tracks against these.
    settings: { ...settings.recording, systemAudio: false, microphone },
    markers: [],
    rejectedRanges: [],
    segments: [],
    clock: { programDurationMs: durationMs },
    tracks: [{ ...video, id: 'screen', kind: 'screenVideo', mediaType: 'video', path: screen, sizeBytes: statSync(screen).size }],
    deliverables: [{ ...video, id: 'share-video', kind: 'shareVideo', path: recording, sizeBytes: statSync(recording).size }],
    finalOutput: recording,
    activeDurationMs: durationMs,
  };
  writeFileSync(join(folder, 'manifest.json'), `${JSON.stringify(manifest)}\n`);
  writeFileSync(join(folder, 'events.jsonl'), '');
  const historyId = randomUUID();
  const editProject = join(folder, 'edit-project.json');
  sqlite(
    env,
    'INSERT INTO history_items (id, kind, created_at_ms, title, media_path, thumbnail_path, mime_type, width_pixels, ' +
      'height_pixels, duration_ms, thumbnail_time_ms, size_bytes, favorite, managed, source_session_id, edit_project_path) ' +
      `VALUES ('${historyId}', 'recording', ${manifest.createdAtMs}, 'Seeded recording', '${recording}', NULL, 'video/mp4', ` +
      `${width}, ${height}, ${durationMs}, NULL, ${statSync(recording).size}, 0, 1, '${sessionId}', '${editProject}');`,
  );
  return { sessionId, folder, recording, historyId, editProject };
}
