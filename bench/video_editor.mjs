// Speed of the video editor in the real app (WebKitGTK, the build given in
// VELMORA_BINARY) under a private Xvfb, openbox and D-Bus session, driven
// through WebKitWebDriver like the end-to-end tests. Every time is taken in the
// page with performance.now():
//   - an edit of a 200-clip project (a trim step, then its undo) to the
//     animation frame that shows the new revision (target 16 ms median);
//   - 240 filmstrip tiles of a 2 min 1080p recording decoded, beside 240 bare
//     exact seeks of it in the same page (target 1.2 times those);
//   - a click on a rail button or the export menu to the frame painted after
//     the one that showed it (target 50 ms median);
//   - what the video export flow adds around `export_video_project` itself:
//     from Ctrl+Return to "Exported", less the save dialog (answered by xdotool)
//     and the command, both timed where the page hands them to the shell
//     (target 100 ms median).
// A benchmark, not a test: it prints medians and never fails on time.
//   VELMORA_BINARY=build/bench/bin/velmora node bench/video_editor.mjs
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { loadavg } from 'node:os';

import { sleep, velmoraBinary, windowInfo, windowsNamed, withVelmora } from '../tests/e2e/harness.mjs';
import { openEditor, xdotool } from '../tests/e2e/videoEditorDriver.mjs';
import { createLibrary } from '../tests/e2e/seedHistory.mjs';
import { seedRecording } from '../tests/e2e/seedRecording.mjs';

const ROUNDS = Number(process.env.VIDEO_EDITOR_BENCH_ROUNDS ?? 15);
const EXPORT_ROUNDS = Number(process.env.VIDEO_EDITOR_BENCH_EXPORT_ROUNDS ?? 10);
// Which parts run (comma separated): edits, panels, filmstrip, export; all by default.
const PARTS = new Set((process.env.VIDEO_EDITOR_BENCH_PARTS ?? 'edits,panels,filmstrip,export').split(','));
const CLIPS = 200;
const TILES = 240;
// A timeline track of 240 tiles of 96 px (just under 23,040 px) once the
// timeline's side margins are taken off; the thumbnail cache holds 240.
const WIDE_WINDOW = { width: 23_060, height: 720 };
const SCREEN = '23600x900';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fixed = (value) => (Number.isFinite(value) ? value.toFixed(1) : 'n/a');

// Stamps every command the page sends to the shell: name, start and answer
// times in the page's clock. The runtime itself is frozen; the message handler
// it posts through is looked up on every call. The page holds the handler, so
// the engine keeps the very object that carries the stamping post. The answer
// comes later as a script naming the call, which the runtime reports to
// window.__velmoraAnswered.
const STAMP_COMMANDS = `
  const handler = window.webkit?.messageHandlers?.velmora;
  if (!handler) return false;
  if (handler.postMessage === window.__stampingPost) return true;
  const post = handler.postMessage.bind(handler);
  window.__stamps = window.__stamps ?? [];
  window.__stampedHandler = handler;
  const open = new Map();
  window.__velmoraAnswered = (call) => {
    const stamp = open.get(call);
    if (!stamp) return;
    open.delete(call);
    stamp.ended = performance.now();
  };
  window.__stampingPost = (text) => {
    const message = JSON.parse(text);
    const stamp = { cmd: message.cmd, started: performance.now(), ended: null };
    window.__stamps.push(stamp);
    open.set(message.call, stamp);
    return post(text).catch((error) => { open.delete(message.call); stamp.ended = performance.now(); throw error; });
  };
  handler.postMessage = window.__stampingPost;
  return window.webkit.messageHandlers.velmora.postMessage === window.__stampingPost;`;

// A project of `count` back-to-back clips over the recording (so the output
// keeps its length and every effect the first opening added stays inside it), written into the
// stored text the first opening produced (the reader keeps 1 and 1.0 apart, so
// the clip's own text is repeated rather than the file parsed and written again).
function withClips(text, count, durationMs) {
  const start = text.indexOf('"clips":[');
  const end = text.indexOf('}]', start) + 1;
  const clip = text.slice(start + '"clips":['.length, end);
  if (!clip.startsWith('{') || clip.includes('},{')) throw new Error(`unexpected clips: ${clip}`);
  const length = Math.floor(durationMs / count);
  const clips = Array.from({ length: count }, (_, i) =>
    clip
      .replace(/"id":"[^"]*"/, `"id":"bench-clip-${i}"`)
      .replace(/"sourceStartMs":\d+/, `"sourceStartMs":${i * length}`)
      .replace(/"sourceEndMs":\d+/, `"sourceEndMs":${(i + 1) * length}`),
  );
  return `${text.slice(0, start)}"clips":[${clips.join(',')}${text.slice(end)}`;
}

async function closeEditor(session) {
  await session.call('DELETE', '/window');
  await sleep(500);
}

async function editorWindow(session, env) {
  const [editor] = await session.until(async () => {
    const ids = await windowsNamed(env, 'Velmora Editor');
    return ids.length > 0 ? ids : null;
  }, 'the editor window');
  return editor;
}

// The page's clock from a key press or edit to the frame showing `revision`,
// and where the time went: the synchronous handling of the key (React's render,
// commit and the effects it flushes for a key), the commit that wrote the
// revision into the page, the animation frame that shows it, the end of that
// frame's style, layout and paint (a task posted from the frame runs after
// them) and the frame after it.
const EDIT_TO_FRAME = `
  const [kind, expected] = arguments;
  const done = arguments[arguments.length - 1];
  let committed = null;
  const main = document.querySelector('main');
  const observer = new MutationObserver(() => {
    if (committed === null && Number(main.dataset.revision) === expected) committed = performance.now() - started;
  });
  observer.observe(main, { attributes: true, attributeFilter: ['data-revision'] });
  const started = performance.now();
  if (kind === 'trim') {
    document.querySelector('[data-trim-edge="start"]').dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
  } else {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', ctrlKey: true, bubbles: true }));
  }
  const handled = performance.now() - started;
  const step = () => {
    const elapsed = performance.now() - started;
    if (Number(main.dataset.revision) === expected) {
      observer.disconnect();
      let painted = null;
      setTimeout(() => { painted = performance.now() - started; }, 0);
      requestAnimationFrame(() => done({ frame: elapsed, commit: committed, handled, painted, next: performance.now() - started }));
    } else if (elapsed > 5000) {
      observer.disconnect();
      done({ frame: null, commit: null, handled, painted: null, next: null });
    }
    else requestAnimationFrame(step);
  };
  requestAnimationFrame(step);`;

// A click, then the frame painted after the one that showed it.
const CLICK_TO_PAINT = `
  const done = arguments[arguments.length - 1];
  const target = document.querySelector(arguments[0]);
  if (!target) { done(null); return; }
  const started = performance.now();
  target.click();
  requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - started)));`;

async function editsAndTools(session, results) {
  await session.until(() => session.execute(`return document.querySelectorAll('.vt-clip').length === ${CLIPS};`), `${CLIPS} clips`);
  const revision = await session.execute('return Number(document.querySelector("main").dataset.revision);');
  const trims = [];
  const undos = [];
  let expected = revision;
  for (let round = 0; round < ROUNDS; round += 1) {
    trims.push(await session.call('POST', '/execute/async', { script: EDIT_TO_FRAME, args: ['trim', ++expected] }));
    undos.push(await session.call('POST', '/execute/async', { script: EDIT_TO_FRAME, args: ['undo', ++expected] }));
    // Lets the autosave of the edit run between rounds, as between a person's edits.
    await sleep(300);
  }
  results.trim = trims.map((t) => t.frame);
  results.undo = undos.map((t) => t.frame);
  results.trimCommit = trims.map((t) => t.commit);
  results.undoCommit = undos.map((t) => t.commit);
  results.trimPhases = phases(trims);
  results.undoPhases = phases(undos);
  if (PARTS.has('panels')) await panelsAndMenus(session, results);
}

// Medians of each phase of an edit, in ms from the key.
const phases = (runs) =>
  Object.fromEntries(['handled', 'commit', 'frame', 'painted', 'next'].map((name) => [name, Number(fixed(median(runs.map((r) => r[name] ?? NaN))))]));

async function panelsAndMenus(session, results) {
  const panels = [];
  const menus = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    const click = (selector) => session.call('POST', '/execute/async', { script: CLICK_TO_PAINT, args: [selector] });
    panels.push(await click('button[data-tool="focus"]'));
    await click('button[data-tool="focus"]');
    menus.push(await click('button[aria-label="More export options"]'));
    await click('button[aria-label="More export options"]');
  }
  results.panel = panels;
  results.menu = menus;
}

async function filmstrip(session, results) {
  // Thumbnails wait for the preview's first frame.
  await session.until(() => session.execute('return document.querySelectorAll("img.vt-tile").length > 0;'), 'the first thumbnails', 600);
  await session.execute('window.__tilesBefore = document.querySelectorAll("img.vt-tile").length; window.__wideAt = performance.now();');
  await session.call('POST', '/window/rect', WIDE_WINDOW);
  await session.until(() => session.execute(`return document.querySelectorAll('.vt-tile').length >= ${TILES};`), `${TILES} tiles laid out`, 600);
  // Counted in the page as each thumbnail arrives; polled from here.
  await session.execute(`
    window.__tilesDoneAt = null;
    window.__tileTimes = [];
    const count = () => document.querySelectorAll('img.vt-tile').length;
    const observer = new MutationObserver(() => {
      const n = count();
      window.__tileTimes[n] ??= performance.now() - window.__wideAt;
      if (n >= ${TILES}) { window.__tilesDoneAt = performance.now(); observer.disconnect(); }
    });
    observer.observe(document.querySelector('.vt-filmstrip'), { childList: true, subtree: true, attributes: true });`);
  let decodedMs = null;
  for (let i = 0; i < 1200 && decodedMs === null; i += 1) {
    await sleep(100);
    const done = await session.execute('return window.__tilesDoneAt === null ? null : window.__tilesDoneAt - window.__wideAt;');
    if (done !== null) decodedMs = done;
    else if (i % 50 === 0) console.log(`filmstrip: ${await session.execute('return document.querySelectorAll("img.vt-tile").length;')} thumbnails after ${i / 10} s`);
  }
  const laidOut = await session.execute('return document.querySelectorAll(".vt-tile").length;');
  // Where the time goes: when the 120th, 200th, 230th and each of the last few thumbnails arrived.
  const arrivals = await session.execute(`return [120, 200, 230, ${TILES - 3}, ${TILES - 2}, ${TILES - 1}, ${TILES}].map((n) => [n, Math.round(window.__tileTimes[n] ?? -1)]);`);
  results.filmstrip = { decodedMs, laidOut, arrivals, bareMs: await bareSeeks(session) };
}

// The engine's own floor beside the filmstrip: 240 exact seeks of a hidden
// video of the same recording, through the same media server, with nothing of
// the editor around them (no drawing, no encoding, no layout).
async function bareSeeks(session) {
  await session.execute(`
    window.__bareMs = null;
    const source = document.querySelector('.video-editor__zoom video')?.currentSrc;
    const video = document.createElement('video');
    video.muted = true;
    video.preload = 'auto';
    video.src = source;
    const once = (name) => new Promise((done) => video.addEventListener(name, done, { once: true }));
    (async () => {
      await once('loadeddata');
      const duration = video.duration;
      const started = performance.now();
      for (let i = 0; i < ${TILES}; i += 1) {
        const seeked = once('seeked');
        video.currentTime = ((i + 0.5) * duration) / ${TILES};
        await seeked;
      }
      window.__bareMs = performance.now() - started;
      video.removeAttribute('src');
      video.load();
    })();`);
  for (let i = 0; i < 1200; i += 1) {
    await sleep(100);
    const done = await session.execute('return window.__bareMs;');
    if (done !== null) return done;
  }
  return null;
}

async function exportFlow(session, env, results) {
  const editor = await editorWindow(session, env);
  const overheads = [];
  const commands = [];
  const flows = [];
  const dialogs = [];
  for (let round = 0; round < EXPORT_ROUNDS; round += 1) {
    await xdotool(env, ['windowactivate', '--sync', editor]);
    if (!(await session.execute(STAMP_COMMANDS))) throw new Error('the command stamps could not be installed');
    await session.execute(`window.__stamps.length = 0; window.__exportStarted = performance.now(); window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true, bubbles: true }));`);
    // The chooser of an earlier round may still exist unmapped: only a shown one counts.
    const dialog = await session.until(async () => {
      for (const id of await windowsNamed(env, 'Export edited video')) {
        if ((await windowInfo(env, id)).mapState === 'IsViewable') return id;
      }
      return null;
    }, 'the save dialog');
    await xdotool(env, ['windowactivate', '--sync', dialog]);
    await xdotool(env, ['key', '--clearmodifiers', 'ctrl+a']);
    await xdotool(env, ['type', '--delay', '10', join(env.HOME, `export-${round}.mp4`)]);
    await xdotool(env, ['key', 'Return']);
    const timing = await session.call('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        const step = () => {
          const exported = window.__stamps.find((s) => s.cmd === 'export_video_project' && s.ended !== null);
          if (exported && document.querySelector('.video-editor__status')?.textContent === 'Exported') {
            const ended = performance.now();
            const dialog = window.__stamps.find((s) => s.cmd === 'plugin:dialog|save');
            done({ flow: ended - window.__exportStarted, dialog: dialog.ended - dialog.started, command: exported.ended - exported.started,
              commands: window.__stamps.map((s) => [s.cmd, Math.round(s.started - window.__exportStarted), Math.round(s.ended - s.started)]) });
          } else if (performance.now() - window.__exportStarted > 120000) done(null);
          else requestAnimationFrame(step);
        };
        requestAnimationFrame(step);`,
      args: [],
    });
    if (!timing) {
      const shown = await session.execute('return [document.querySelector(".video-editor__footer")?.textContent, JSON.stringify(window.__stamps)];');
      throw new Error(`the export never reached "Exported": ${JSON.stringify(shown)}`);
    }
    if (round === 0) console.log(`commands of the first export flow [name, start ms, duration ms]: ${JSON.stringify(timing.commands)}`);
    flows.push(timing.flow);
    commands.push(timing.command);
    dialogs.push(timing.dialog);
    overheads.push(timing.flow - timing.dialog - timing.command);
  }
  results.exportDialog = dialogs;
  results.exportFlow = flows;
  results.exportCommand = commands;
  results.exportOverhead = overheads;
}

const results = {};
let long;
let short;
await withVelmora(
  async (session, app) => {
    await session.until(() => session.execute('return !!window.__VELMORA_IPC__;'), 'the coordinator');
    await session.call('POST', '/timeouts', { script: 300_000 });

    await openEditor(session, long);
    if (PARTS.has('filmstrip')) await filmstrip(session, results);
    await session.until(() => {
      try {
        return readFileSync(long.editProject, 'utf8').length > 0;
      } catch {
        return false;
      }
    }, 'edit-project.json');
    await closeEditor(session);
    writeFileSync(long.editProject, withClips(readFileSync(long.editProject, 'utf8'), CLIPS, 120_000));

    if (PARTS.has('edits') || PARTS.has('panels')) {
      await openEditor(session, long);
      await editsAndTools(session, results);
      await closeEditor(session);
    }
    if (!PARTS.has('export')) return;

    await openEditor(session, short);
    if (!(await session.execute(STAMP_COMMANDS))) throw new Error('the command stamps could not be installed');
    await session.until(async () => (await session.execute(`return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Export video' && !b.disabled);`)), 'the export is enabled');
    await exportFlow(session, app.env, results);
  },
  {
    screen: SCREEN,
    args: ['--show-coordinator'],
    prepare: async (env) => {
      await createLibrary(velmoraBinary, env);
      // Laid out as the recorder writes it: the media server serves it as one movie.
      long = seedRecording(env, { durationMs: 120_000, recorderLayout: true });
      short = seedRecording(env, { durationMs: 2_000, keyframeIntervalFrames: 30 });
    },
  },
);

const load = loadavg().map((value) => value.toFixed(2)).join(' ');
if (results.trim) {
  console.log(
    `edit of a ${CLIPS}-clip project to the frame showing it: trim median ${fixed(median(results.trim))} ms, undo median ${fixed(median(results.undo))} ms (target 16 ms); ` +
      `to its commit: trim ${fixed(median(results.trimCommit))} ms, undo ${fixed(median(results.undoCommit))} ms`,
  );
  console.log(`edit phases, median ms from the key: trim ${JSON.stringify(results.trimPhases)}, undo ${JSON.stringify(results.undoPhases)}`);
}
if (results.filmstrip) {
  console.log(
    `${TILES} filmstrip tiles of a 2 min 1080p recording decoded: ${fixed(results.filmstrip.decodedMs)} ms against ` +
      `${fixed(results.filmstrip.bareMs)} ms for ${TILES} bare exact seeks of it in the same run ` +
      `(${fixed(results.filmstrip.decodedMs / results.filmstrip.bareMs)}x; target 1.2x; ${results.filmstrip.laidOut} laid out; ` +
      `ms by count ${JSON.stringify(results.filmstrip.arrivals)})`,
  );
}
if (results.panel) {
  console.log(`rail button click to painted panel: median ${fixed(median(results.panel))} ms (target 50 ms)`);
  console.log(`export menu click to painted menu: median ${fixed(median(results.menu))} ms (target 50 ms)`);
}
if (results.exportFlow) {
  console.log(
    `video export flow over its command: median ${fixed(median(results.exportOverhead))} ms ` +
      `(flow ${fixed(median(results.exportFlow))} ms, dialog ${fixed(median(results.exportDialog))} ms, ` +
      `export_video_project ${fixed(median(results.exportCommand))} ms, first ${fixed(results.exportCommand[0])} ms; target 100 ms)`,
  );
}
console.log(`rounds: ${ROUNDS} edits and clicks, ${EXPORT_ROUNDS} exports; parts ${[...PARTS].join(',')}; load average ${load}`);
