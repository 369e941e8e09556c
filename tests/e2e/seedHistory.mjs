// Seeds the history library of an end-to-end HOME: one start of velmora makes
// history.sqlite3 with its current schema, then the fixture pictures are
// written with ImageMagick's convert and the rows inserted with the sqlite3
// command-line tool, so the app reads them exactly as it would its own.

import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const dataFolder = (env) => join(env.XDG_DATA_HOME, 'com.velmora.desktop');
export const historyFolder = (env) => join(dataFolder(env), 'history');
export const historyDatabase = (env) => join(historyFolder(env), 'history.sqlite3');
export const cacheFolder = (env) => join(env.XDG_CACHE_HOME, 'com.velmora.desktop');

/**
 * Starts velmora (on its own bus) until the library file exists, then stops it;
 * it must then exit cleanly (a quit so soon after the start ends work still on
 * its way, which once crashed it).
 * SIGTERM goes to velmora alone, which takes its orderly exit, and the bus goes
 * when velmora has ended: a signal to the whole group would end the bus at once
 * while velmora still exits and holds the instance lock, so the test's own
 * start would find it and hand its launch over.
 */
export async function createLibrary(binary, env) {
  const child = spawn('dbus-run-session', ['--', 'sh', '-c', 'echo $$; exec "$0"', binary], {
    env,
    stdio: ['ignore', 'pipe', 'inherit'],
    detached: true,
  });
  const exited = new Promise((done) => child.once('exit', done));
  let code = null;
  const velmora = new Promise((done) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) done(Number(text.split('\n')[0]));
    });
    child.once('exit', () => done(null));
  });
  const signal = (pid) => {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {
      // already gone
    }
  };
  try {
    // The file appears when it is opened, the schema a moment later.
    for (let i = 0; !hasSchema(env); i += 1) {
      if (i > 600 || child.exitCode !== null) throw new Error('velmora never created history.sqlite3');
      await sleep(100);
    }
  } finally {
    const pid = await velmora;
    if (pid) signal(pid);
    else signal(-child.pid);
    code = await exited;
  }
  if (code !== 0) throw new Error(`velmora, ended by SIGTERM once it had made the library, exited with status ${code}`);
}

function hasSchema(env) {
  if (!existsSync(historyDatabase(env))) return false;
  const result = spawnSync('sqlite3', [historyDatabase(env), "SELECT name FROM sqlite_master WHERE name = 'history_items';"], {
    encoding: 'utf8',
  });
  return result.status === 0 && result.stdout.trim() === 'history_items';
}

function run(program, args) {
  const result = spawnSync(program, args, { encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`${program} ${args.join(' ')} failed: ${result.stderr}`);
  return result.stdout;
}

/** Runs one statement on the library with the sqlite3 tool; answers its output. */
export function sqlite(env, statement) {
  return run('sqlite3', [historyDatabase(env), statement]);
}

const text = (value) => (value === null || value === undefined ? 'NULL' : `'${String(value).replaceAll("'", "''")}'`);
const number = (value) => (value === null || value === undefined ? 'NULL' : String(Math.trunc(value)));

/**
 * Writes each screenshot's picture (unless `missing`) under the library's own
 * asset folder and inserts its row. A row: { id, title, width, height,
 * createdAtMs, missing, leftover } — `leftover` puts a file in the asset
 * folder of a missing picture, as an older edit project would be.
 * Answers the rows with their media paths.
 */
export function seedScreenshots(env, rows) {
  return rows.map((row) => {
    const folder = join(historyFolder(env), 'assets', row.id);
    const mediaPath = join(folder, 'capture.png');
    mkdirSync(folder, { recursive: true, mode: 0o700 });
    let size = row.sizeBytes ?? 1;
    if (!row.missing) {
      run('convert', ['-size', `${row.width}x${row.height}`, `xc:${row.color ?? '#3366cc'}`, `png:${mediaPath}`]);
      size = Number(run('stat', ['-c', '%s', mediaPath]).trim());
    }
    if (row.leftover) writeFileSync(join(folder, 'leftover.json'), '{}');
    sqlite(
      env,
      'INSERT INTO history_items (id, kind, created_at_ms, title, media_path, thumbnail_path, mime_type, width_pixels, ' +
        'height_pixels, duration_ms, thumbnail_time_ms, size_bytes, favorite, managed, source_session_id, edit_project_path) ' +
        `VALUES (${text(row.id)}, 'screenshot', ${number(row.createdAtMs)}, ${text(row.title)}, ${text(mediaPath)}, NULL, ` +
        `'image/png', ${number(row.width)}, ${number(row.height)}, NULL, NULL, ${number(size)}, 0, 1, NULL, NULL);`,
    );
    return { ...row, mediaPath, folder };
  });
}
