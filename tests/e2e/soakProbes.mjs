// What a long run of velmora is measured by, read from /proc and its folders:
// the process tree's proportional memory, its open descriptors and threads,
// the screenshot session folders, the files a finished step must not leave,
// and the clipboard owners that outlive the app.

import { existsSync, lstatSync, readFileSync, readdirSync, readlinkSync, statSync } from 'node:fs';
import { join } from 'node:path';

const readText = (path) => {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return null;
  }
};

// Seconds since boot; a process's start in /proc/N/stat counts in USER_HZ (100 on Linux).
const uptime = () => Number(readText('/proc/uptime')?.split(' ')[0] ?? 0);
const USER_HZ = 100;

// Every live process: pid, parent, state, command line (its words), and how
// many seconds it has run.
export function processes() {
  const now = uptime();
  const found = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = readText(`/proc/${name}/stat`);
    if (!stat) continue;
    // The command name may hold spaces and parentheses: the fields follow the last ')'.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const cmdline = (readText(`/proc/${name}/cmdline`) ?? '').split('\0').filter(Boolean);
    const ageSeconds = now - Number(fields[19]) / USER_HZ;
    found.push({ pid: Number(name), ppid: Number(fields[1]), state: fields[0], cmdline, ageSeconds });
  }
  return found;
}

// `root` and every process below it.
export function processTree(root, all = processes()) {
  const children = new Map();
  for (const p of all) {
    if (!children.has(p.ppid)) children.set(p.ppid, []);
    children.get(p.ppid).push(p);
  }
  const tree = [];
  const start = all.find((p) => p.pid === root);
  if (!start) return tree;
  const stack = [start];
  while (stack.length) {
    const p = stack.pop();
    tree.push(p);
    stack.push(...(children.get(p.pid) ?? []));
  }
  return tree;
}

// Proportional set size in KiB (shared pages split between their users), 0 for a process gone.
function pssKiB(pid) {
  const rollup = readText(`/proc/${pid}/smaps_rollup`);
  const match = rollup?.match(/^Pss:\s+(\d+) kB/m);
  return match ? Number(match[1]) : 0;
}

function openFds(pid) {
  try {
    return readdirSync(`/proc/${pid}/fd`).length;
  } catch {
    return 0;
  }
}

function threads(pid) {
  const match = readText(`/proc/${pid}/status`)?.match(/^Threads:\s+(\d+)/m);
  return match ? Number(match[1]) : 0;
}

// The detached clipboard owners of this desktop: velmora-native processes that
// have left the tree (their parent is init or a subreaper) and serve `copy`.
export function clipboardOwners(tree, all = processes(), display) {
  const inTree = new Set(tree.map((p) => p.pid));
  return all.filter((p) => {
    if (inTree.has(p.pid) || p.state === 'Z') return false;
    if (!p.cmdline[0]?.endsWith('velmora-native') || !['copy', 'copy-file'].includes(p.cmdline[1])) return false;
    const environ = readText(`/proc/${p.pid}/environ`);
    return environ === null || display === undefined || environ.split('\0').includes(`DISPLAY=${display}`);
  });
}

// What a process of velmora's tree is, for memory kept apart per kind: the
// app itself, WebKit's web and network processes (which come and go with the
// windows), and the helpers (velmora-native and anything else it starts).
export function processKind(p, root) {
  if (p.pid === root) return 'velmora';
  const program = p.cmdline[0] ?? '';
  if (program.endsWith('/WebKitWebProcess')) return 'web';
  if (program.endsWith('/WebKitNetworkProcess')) return 'network';
  return 'helpers';
}
export const PROCESS_KINDS = ['velmora', 'web', 'network', 'helpers'];

// The memory a process holds itself, in KiB: resident anonymous and shared
// memory (heap, stacks, image buffers). Not its file pages (code and mapped
// files): their PSS is split with every process on the machine that maps the
// same libraries, other tests' WebKit included, so it moves by tens of MiB
// with nothing changed here, and the kernel drops and rereads them under
// memory pressure. null for a process gone or ending (a zombie has no memory lines).
function ownKiB(pid) {
  const status = readText(`/proc/${pid}/status`);
  if (!status?.includes('RssAnon:')) return null;
  const field = (name) => Number(status.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0);
  return field('RssAnon') + field('RssShmem');
}

// The own memory of each kind of process present in `parts`, in MiB, the
// processes of a kind summed: { velmora, web?, network?, helpers? }.
// `minAgeSeconds` leaves out processes younger than that: a web process that
// has just started is still loading its page, and its memory climbs for the
// first seconds, which is no state to compare with another.
export function ownByKind(parts, minAgeSeconds = 0) {
  const own = {};
  for (const part of parts) {
    if (part.ageSeconds < minAgeSeconds) continue;
    own[part.kind] = (own[part.kind] ?? 0) + part.ownMiB;
  }
  return own;
}

// One sample of the app: the PSS of its whole tree (the web and network
// processes included), each process's kind, own memory and age (`parts`),
// the own memory of each kind present, and descriptors and threads of
// velmora itself.
export function sampleApp(pid) {
  const tree = processTree(pid);
  const parts = [];
  for (const p of tree) {
    const kiB = ownKiB(p.pid);
    if (kiB !== null) parts.push({ pid: p.pid, kind: processKind(p, pid), ownMiB: kiB / 1024, ageSeconds: p.ageSeconds });
  }
  return {
    pssMiB: tree.reduce((sum, p) => sum + pssKiB(p.pid), 0) / 1024,
    parts,
    own: ownByKind(parts),
    processes: tree.length,
    fds: openFds(pid),
    threads: threads(pid),
    tree,
  };
}

export const appFolders = (env) => ({
  cache: join(env.XDG_CACHE_HOME, 'com.velmora.desktop'),
  data: join(env.XDG_DATA_HOME, 'com.velmora.desktop'),
});

const entries = (folder) => (existsSync(folder) ? readdirSync(folder) : []);

export const sessionFolders = (env) => entries(join(appFolders(env).cache, 'sessions'));

export const recordingFolders = (env) =>
  entries(join(appFolders(env).data, 'recordings')).filter((name) => /^[0-9a-f-]{36}$/.test(name));

// Files that no finished step may leave: half-written temporaries, quarantined
// recordings, a recording folder still locked or without its share video while
// nothing records, and a screenshot session folder while no capture is open.
export function leftoverFiles(env, { recording = false, capturing = false } = {}) {
  const { cache, data } = appFolders(env);
  const found = [];
  const walk = (folder) => {
    for (const entry of entries(folder)) {
      const path = join(folder, entry);
      let stat;
      try {
        stat = statSync(path, { throwIfNoEntry: false });
      } catch {
        continue;
      }
      if (!stat) continue;
      if (stat.isDirectory()) walk(path);
      else if (/\.partial$|\.tmp$|^\.[^.].*\.[0-9a-f-]{36}/.test(entry)) found.push(path);
    }
  };
  walk(cache);
  walk(data);
  const recordings = join(data, 'recordings');
  for (const name of entries(join(recordings, 'quarantine'))) found.push(join(recordings, 'quarantine', name));
  if (!recording) {
    for (const name of recordingFolders(env)) {
      const folder = join(recordings, name);
      if (existsSync(join(folder, '.active.lock'))) found.push(join(folder, '.active.lock'));
      if (!existsSync(join(folder, 'recording.mp4'))) found.push(`${folder} (no recording.mp4)`);
    }
  }
  if (!capturing) for (const name of sessionFolders(env)) found.push(join(cache, 'sessions', name));
  return found;
}

// The target of a descriptor, for the report of what leaks.
export function fdTargets(pid) {
  const counts = new Map();
  for (const fd of entries(`/proc/${pid}/fd`)) {
    let target;
    try {
      target = readlinkSync(`/proc/${pid}/fd/${fd}`).replace(/\d+/g, 'N');
    } catch {
      continue;
    }
    counts.set(target, (counts.get(target) ?? 0) + 1);
  }
  return [...counts].sort((a, b) => b[1] - a[1]);
}

// The bytes a file or a folder tree takes on disk, each inode counted once (as du counts).
export function diskUsage(path) {
  const seen = new Set();
  let bytes = 0;
  const visit = (at) => {
    let stat;
    try {
      stat = lstatSync(at, { bigint: true });
    } catch {
      return;
    }
    const id = `${stat.dev}:${stat.ino}`;
    if (seen.has(id)) return;
    seen.add(id);
    bytes += Number(stat.blocks) * 512;
    if (stat.isDirectory()) for (const entry of readdirSync(at)) visit(join(at, entry));
  };
  visit(path);
  return bytes;
}
