// What the Wayland tests read of a headless sway session: its windows, its
// output's pixels, and a bridge command run from the driver's page.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { imagePixels, run } from './desktopTools.mjs';

// The session's top-level windows as sway lays them out: their name, rect
// (with sway's title bar and border), the window's own rect within it, and
// whether sway floats them.
export async function swayWindows(env) {
  const { out } = await run('swaymsg', ['-r', '-t', 'get_tree'], env);
  const windows = [];
  const walk = (node) => {
    if ((node.type === 'con' || node.type === 'floating_con') && node.pid)
      windows.push({
        name: node.name,
        rect: node.rect,
        windowRect: node.window_rect,
        decoRect: node.deco_rect,
        floating: node.type === 'floating_con',
        appId: node.app_id,
        shell: node.shell,
      });
    for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) walk(child);
  };
  walk(JSON.parse(out));
  return windows;
}

// The outputs' rects in the desktop's coordinates.
export async function swayOutputs(env) {
  const { out } = await run('swaymsg', ['-r', '-t', 'get_outputs'], env);
  return JSON.parse(out).map((output) => ({ name: output.name, rect: output.rect }));
}

// The output as the compositor shows it.
export async function screenshot(env, name) {
  const file = join(env.SHOTS, `${name}.png`);
  const shot = await run('grim', [file], env);
  assert.equal(shot.code, 0, shot.err);
  if (process.env.VELMORA_E2E_SHOT_DIR) {
    mkdirSync(process.env.VELMORA_E2E_SHOT_DIR, { recursive: true });
    copyFileSync(file, join(process.env.VELMORA_E2E_SHOT_DIR, `${name}.png`));
  }
  return imagePixels(readFileSync(file));
}

// How many colours a window's area shows: a drawn page has its text, buttons
// and badges; an empty or black surface has one.
export function coloursIn(pixels, rect) {
  const seen = new Set();
  for (let y = rect.y; y < rect.y + rect.height; y += 3)
    for (let x = rect.x; x < rect.x + rect.width; x += 3) seen.add(pixels.at(x, y).join(','));
  return seen.size;
}

// Runs a bridge command from the driver's current page; a page that goes with
// its window before answering is no failure.
export const invokeFromPage = (session, command) =>
  session
    .call('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        window.__VELMORA_IPC__.invoke(${JSON.stringify(command)}, {}).then(() => done(true), () => done(false));`,
      args: [],
    })
    .catch(() => {});

// xdg-desktop-portal-wlr writes every screenshot to one file, /tmp/out.png,
// whichever session asks: a test that freezes the screen holds this lock (the
// one the helper's Wayland tests take) while it does, so that they take turns.
// Answers the release.
export async function portalTurn() {
  const holder = spawn('flock', ['/tmp/velmora-test-portal-wlr.lock', '-c', 'echo held; exec cat'], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  await new Promise((done, fail) => {
    holder.once('error', fail);
    holder.once('exit', (code) => fail(new Error(`flock exited with ${code}`)));
    holder.stdout.on('data', (chunk) => {
      if (chunk.toString().includes('held')) done();
    });
  });
  holder.removeAllListeners('exit');
  return () =>
    new Promise((done) => {
      if (holder.exitCode !== null) return done();
      holder.once('exit', done);
      holder.stdin.end();
    });
}
