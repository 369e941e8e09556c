// A scrolling capture over a terminal's scrollback, its lines alike but for
// their numbers or bare numbers in a narrow column: wheel clicks from xdotool scroll the terminal up under the
// region, the stitched image grows with them, and the finished image is the
// region as it looked at the top with the rows it showed at the start below,
// no line doubled or lost. Both desktops: a plain window manager and picom.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { windowInfo, windowsNamed, withVelmora } from './harness.mjs';
import { background, clickButton, imagePixels, openCapture, run, switchTo, waitFor, xdotool } from './desktopTools.mjs';

const CONTROLLER = 'Velmora Scrolling Capture';
const TERMINAL = 'Scrollback';
const CLICKS = 3;

// What the terminal shows, then no prompt, and the region's left edge and
// width inside it: lines alike but for their numbers across the region, and
// `seq`'s bare numbers in the region's leftmost sixth.
const PAGES = [
  {
    name: 'alike lines',
    lines: 'for i in $(seq 1 600); do printf "%5d  lorem ipsum dolor %08x sit amet consectetur %d adipiscing\\n" $i $((i*7919)) $((i*i)); done; exec sleep 600',
    left: 20,
    width: 760,
  },
  { name: 'numbers in a narrow column', lines: 'seq 1 600; exec sleep 600', left: 2, width: 400 },
];

const stitchedHeight = async (session) => {
  const text = await session.execute(`return document.querySelector('.scroll-capture__meta')?.innerText ?? '';`);
  return Number(text.match(/(\d+) × (\d+)/)?.[2] ?? 0);
};

// The region's pixels on the screen now.
async function regionPixels(env, region) {
  const { out } = await run('import', ['-window', 'root', '-crop', `${region.width}x${region.height}+${region.x}+${region.y}`, 'png:-'], env, {
    binary: true,
  });
  return imagePixels(out);
}

// The share of the region's pixels that differ from the image's rows from `top` on.
function mismatch(image, top, shot) {
  let differing = 0;
  for (let y = 0; y < shot.height; y += 1) {
    for (let x = 0; x < shot.width; x += 1) {
      const a = image.at(x, top + y);
      const b = shot.at(x, y);
      if (a.some((value, i) => Math.abs(value - b[i]) > 8)) differing += 1;
    }
  }
  return differing / (shot.width * shot.height);
}

for (const { name, lines, left, width } of PAGES) {
  for (const compositor of [false, true]) {
    test(`a terminal's ${name} scrolled up stitch into one image without doubled or lost rows (${compositor ? 'compositor' : 'plain window manager'})`, async () => {
      await withVelmora(
        async (session, app) => {
          const { env } = app;
          await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
          const terminal = background(
            'xterm',
            ['-title', TERMINAL, '-geometry', '100x45+200+80', '-fa', 'Monospace', '-fs', '11', '-sl', '2000', '-e', 'bash', '-c', lines],
            env,
          );
          try {
            const [id] = await waitFor(async () => {
              const ids = await windowsNamed(env, TERMINAL);
              return ids.length > 0 ? ids : null;
            }, 'the terminal');
            // Where the window manager put it, once it is shown there.
          const text = await waitFor(async () => {
            const info = await windowInfo(env, id);
            return info.mapState === 'IsViewable' && info.x >= 200 && info.y >= 80 ? info : null;
          }, 'the terminal in its place');
            // A moment for the terminal to print its lines.
            await new Promise((resolve) => setTimeout(resolve, 1000));

            await openCapture(app.binary, env, 'velmora://capture/area');
            const owner = await switchTo(session, (page) => page.label.startsWith('capture-'), 'the overlay page');
            await session.until(() => session.execute('return !!document.querySelector(".capture-overlay__surface");'), 'the surface');
            const region = { x: text.x + left, y: text.y + 100, width, height: 560 };
            await xdotool(env, 'mousemove', String(region.x), String(region.y));
            await xdotool(env, 'mousedown', '1');
            await xdotool(env, 'mousemove', String(region.x + 300), String(region.y + 250));
            await xdotool(env, 'mousemove', String(region.x + region.width), String(region.y + region.height));
            await xdotool(env, 'mouseup', '1');
            await session.execute(`window.__completed = [];
              window.__VELMORA_IPC__.listen('scroll-capture-completed', (event) => window.__completed.push(event.payload));`);
            await clickButton(session, 'body', 'Scrolling screenshot');

            await waitFor(async () => {
              for (const found of await windowsNamed(env, CONTROLLER)) {
                if ((await windowInfo(env, found)).mapState === 'IsViewable') return true;
              }
              return null;
            }, 'the controller window');
            await switchTo(session, (page) => page.label === 'scroll-capture', 'the controller page');
            const first = await session.until(async () => (await stitchedHeight(session)) || null, 'the first frame');
            assert.equal(first, region.height);
            const atStart = await regionPixels(env, region);

            // Slowly, as the controller asks: one wheel click, then the image grows.
            await xdotool(env, 'mousemove', String(region.x + region.width / 2), String(region.y + region.height / 2));
            let height = first;
            for (let click = 0; click < CLICKS; click += 1) {
              await xdotool(env, 'click', '4');
              const before = height;
              height = await waitFor(async () => {
                const now = await stitchedHeight(session);
                return now > before ? now : null;
              }, `the stitched image grows after wheel click ${click + 1}`);
            }
            // Every frame is settled before the image stops growing.
            await new Promise((resolve) => setTimeout(resolve, 1000));
            height = await stitchedHeight(session);
            const atTop = await regionPixels(env, region);

            await clickButton(session, '.scroll-capture__actions', 'Finish');
            await waitFor(async () => (await windowsNamed(env, CONTROLLER)).length === 0, 'the controller closes');
            await session.call('POST', '/window', { handle: owner });
            const [completed] = await session.until(
              () => session.execute('return window.__completed.length > 0 ? window.__completed : null;'),
              'scroll-capture-completed in the owner',
            );
            assert.deepEqual([completed.widthPixels, completed.heightPixels], [region.width, height]);
            const image = await imagePixels(readFileSync(completed.sourcePath));
            assert.equal(image.height, height);
            assert.ok(mismatch(image, 0, atTop) < 0.002, 'the image starts with the region as it shows the top');
            assert.ok(mismatch(image, height - region.height, atStart) < 0.002, 'the image ends with the region as it showed at the start');
          } finally {
            await terminal.stop();
          }
        },
        { screen: '1920x1080', compositor },
      );
    });
  }
}
