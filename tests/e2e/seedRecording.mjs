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
 * An H.264 clip of testsrc2 (with its burnt-in clock) at 30 fps. Audio: `tones` lists one AAC track per
 * frequency (48 kHz, in that order); with `sound`, one mono 440 Hz track, or `speech` (a WAV) in it.
 * `filter` (an ffmpeg video filter chain) draws on top of the picture; `keyframeIntervalFrames` sets the
 * GOP (the recorder's is one second), else x264 picks it. `recorderLayout` writes the file as the
 * recorder's segment writer does: fragmented MP4 (empty moov, 10 s fragments, each holding its stretch
 * of every track one after the other) with a key frame every second.
 */
export function makeClip(path, { width, height, durationMs, sound = false, tones = null, filter = null, speech = null, keyframeIntervalFrames = null, recorderLayout = false }) {
  // A spoken file (a WAV) starts half a second in and is padded with silence to the end.
  const frequencies = tones ?? (sound && !speech ? [440] : []);
  const inputs = frequencies.flatMap((hz) => ['-f', 'lavfi', '-i', `sine=frequency=${hz}:sample_rate=48000`]);
  if (sound && speech) inputs.push('-i', speech);
  const audioCount = frequencies.length + (sound && speech ? 1 : 0);
  const maps = audioCount > 1 ? ['-map', '0:v', ...Array.from({ length: audioCount }, (_, i) => ['-map', `${i + 1}:a`]).flat()] : [];
  const audioCodec = audioCount > 0 ? ['-c:a', 'aac', '-ac', tones ? '2' : '1', '-ar', '48000'] : [];
  const layout = recorderLayout
    ? ['-force_key_frames', 'expr:gte(t,n_forced*1)', '-frag_duration', '10000000', '-movflags', '+empty_moov+default_base_moof']
    : ['-movflags', '+faststart'];
  run('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-y',
    '-f', 'lavfi', '-i', `testsrc2=size=${width}x${height}:rate=30`, ...inputs,
    '-t', String(durationMs / 1000), ...(filter ? ['-vf', filter] : []), ...maps,
    ...(sound && speech ? ['-af', 'adelay=500,apad'] : []),
    '-c:v', 'libx264', '-preset', 'ultrafast', ...(keyframeIntervalFrames ? ['-g', String(keyframeIntervalFrames)] : []),
    '-pix_fmt', 'yuv420p', ...audioCodec, ...layout,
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

/**
 * The amplitude of the `hz` tone in the audio stream `map` (as ffmpeg's -map takes it, "0:a:0") over
 * `seconds` from `fromS`, downmixed to mono: a sine of amplitude A reads about A, a missing one about 0.
 */
export function toneLevel(path, map, hz, { fromS = 0.5, seconds = 2 } = {}) {
  const rate = 8000;
  const result = spawnSync('ffmpeg', ['-v', 'error', '-ss', String(fromS), '-t', String(seconds), '-i', path, '-map', map,
    '-ac', '1', '-ar', String(rate), '-f', 'f32le', '-'], { maxBuffer: 64 * 1024 * 1024 });
  if (result.status !== 0) throw new Error(`ffmpeg could not decode ${map} of ${path}: ${result.stderr}`);
  const samples = new Float32Array(result.stdout.buffer, result.stdout.byteOffset, Math.floor(result.stdout.length / 4));
  let re = 0;
  let im = 0;
  for (let i = 0; i < samples.length; i += 1) {
    const phase = (2 * Math.PI * hz * i) / rate;
    re += samples[i] * Math.cos(phase);
    im -= samples[i] * Math.sin(phase);
  }
  return (2 * Math.hypot(re, im)) / Math.max(1, samples.length);
}

/** The audio streams of `path` as ffprobe lists them: { default, title } each, in order (MP4 names a track in its handler box). */
export function audioStreams(path) {
  const out = JSON.parse(run('ffprobe', ['-v', 'error', '-select_streams', 'a', '-show_entries',
    'stream=index:stream_disposition=default:stream_tags=handler_name', '-of', 'json', path]));
  return out.streams.map((s) => ({ default: s.disposition?.default === 1, title: s.tags?.handler_name ?? null }));
}

/** Answers { sessionId, folder, recording, historyId, editProject }. */
// With `systemAudio` and `microphone`, the clip carries those tracks in that order, as the recorder
// writes them: tones of `systemToneHz` and `microphoneToneHz`, or `speech` (a WAV) as the microphone.
// `filter` draws on the clip's picture (see makeClip); `recorderLayout` writes it as the recorder does.
export function seedRecording(env, { width = 1920, height = 1080, durationMs = 5000, microphone = false, systemAudio = false, systemToneHz = 440, microphoneToneHz = 440, filter = null, speech = null, keyframeIntervalFrames = null, recorderLayout = false } = {}) {
  const sessionId = randomUUID();
  const folder = join(recordingsFolder(env), sessionId);
  mkdirSync(join(folder, 'segments'), { recursive: true, mode: 0o700 });
  const recording = join(folder, 'recording.mp4');
  const screen = join(folder, 'screen.mp4');
  const tones = speech ? null : [...(systemAudio ? [systemToneHz] : []), ...(microphone ? [microphoneToneHz] : [])];
  if (speech && systemAudio) throw new Error('speech is seeded as the only audio track');
  makeClip(recording, { width, height, durationMs, sound: microphone, tones: systemAudio ? tones : null, filter, speech, keyframeIntervalFrames, recorderLayout });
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
    settings: { ...settings.recording, systemAudio, microphone },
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
