// Text recognition of a screenshot region the way a user runs it: small
// English text in a picture viewer, a region dragged over it, Extract text in
// the editor's toolbar, Copy text, the source language chosen in its menu,
// Recognize again and a translation. What is checked is the text the
// clipboard gets and the language pairs the panel offers.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';

import { sleep, windowInfo, windowsNamed, withVelmora } from './harness.mjs';
import {
  background, backgroundIn, centreOf, clickAt, clickUntil, drag, isLiveCapturePage, openCaptureByShortcut, run, screenPixels, switchTo, textContrast,
  waitFor, xdotool,
} from './desktopTools.mjs';

// Ten-point monospace text of a manual page: with the Chinese models in the
// mix, Tesseract read some of its punctuation and dashes as CJK glyphs.
const MANUAL = `VELMORA(1)                    User Commands                    VELMORA(1)

NAME
       velmora - capture the screen, record it and edit the result

SYNOPSIS
       velmora [OPTION]... [LINK]...

DESCRIPTION
       Take a screenshot of a region, a window or the whole display, mark
       it up and copy it, save it or pin it over the desktop.

       Mandatory arguments to long options are mandatory for short options
       too.

       -a, --area
              select a region of the display with the pointer

       -w, --window
              capture the window under the pointer, with its shadow

       --delay=SECONDS
              wait this many seconds before the capture starts; e.g.,
              --delay=3 gives time to open a menu

       -r, --record
              record the screen to a video file in the default folder`;

const CJK = /[\u2e80-\u9fff\uf900-\ufaff\uff00-\uffef]/u;

const inPage = (session, script, args = []) => session.execute(script, args);

async function clipboardText(env, previous) {
  return waitFor(async () => {
    const read = await run('xclip', ['-selection', 'clipboard', '-o'], env);
    return read.code === 0 && read.out.length > 0 && read.out !== previous ? read.out : null;
  }, 'new text on the clipboard', 600);
}

const buttonByText = (session, text) =>
  inPage(
    session,
    `const b = [...document.querySelectorAll('.capture-text-panel button')].find((b) => b.textContent.trim() === arguments[0]);
     if (!b || b.disabled) return null;
     b.setAttribute('data-e2e', arguments[0]);
     return '[data-e2e="' + arguments[0] + '"]';`,
    [text],
  );
const recognised = (session) =>
  inPage(session, `return document.querySelector('.capture-text-panel textarea')?.value || null;`);
const options = (session, name) =>
  inPage(
    session,
    `const s = [...document.querySelectorAll('.capture-text-panel select')].find((s) => s.closest('label')?.textContent.startsWith(arguments[0]));
     return s ? [...s.options].map((o) => o.textContent) : null;`,
    [name],
  );

// Chooses `entry` in the drop-down labelled `name` with the pointer and the
// keyboard, the way its menu is used.
async function choose(session, env, name, entry) {
  const css = await inPage(
    session,
    `const s = [...document.querySelectorAll('.capture-text-panel select')].find((s) => s.closest('label')?.textContent.startsWith(arguments[0]));
     s.setAttribute('data-e2e', arguments[0]);
     return '[data-e2e="' + arguments[0] + '"]';`,
    [name],
  );
  const choices = await options(session, name);
  const from = await inPage(session, `return document.querySelector(arguments[0]).selectedIndex;`, [css]);
  const to = choices.indexOf(entry);
  assert.ok(to >= 0, `${entry} is offered in ${name}`);
  await clickAt(env, await centreOf(session, css));
  await sleep(400);
  for (let i = from; i !== to; i += to > from ? 1 : -1) await xdotool(env, 'key', to > from ? 'Down' : 'Up');
  await xdotool(env, 'key', 'Return');
  await waitFor(
    async () => (await inPage(session, `const s = document.querySelector(arguments[0]); return s.options[s.selectedIndex].textContent;`, [css])) === entry,
    `${entry} chosen in ${name}`,
    50,
  );
}

// The window named `name` captured with a dragged region and its text read in
// the editor's text panel.
async function textPanelOver(session, env, name) {
  await session.until(() => inPage(session, 'return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');
  const shown = await windowInfo(env, (await windowsNamed(env, name))[0]);
  await openCaptureByShortcut(env);
  await switchTo(session, isLiveCapturePage, 'the overlay page');
  await session.until(() => inPage(session, 'return !!document.querySelector(".capture-overlay__surface");'), 'the surface');
  await drag(env, [shown.x + 2, shown.y + 2], [shown.x + shown.width - 2, shown.y + shown.height - 2]);
  await session.until(() => inPage(session, 'return !!document.querySelector(".annotation-adjustment");'), 'the editor');
  const extract = '.capture-text-recognition > button[aria-label="Extract text"]';
  await clickUntil(session, env, extract, () => inPage(session, `return !!document.querySelector('.capture-text-panel');`), 'the text panel');
  // Recognition runs Tesseract: a hang guard of a minute, not a timing check.
  await session.until(() => recognised(session), 'the text recognised', 600);
}

test('text is read in the languages it is in, and only installed pairs are offered', async () => {
  let viewer = null;
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await textPanelOver(session, env, 'Manual');
      const copy = await session.until(() => buttonByText(session, 'Copy text'), 'Copy text');
      await clickAt(env, await centreOf(session, copy));
      const detected = await clipboardText(env, null);
      assert.doesNotMatch(detected, CJK, `detected automatically:\n${detected}`);
      assert.match(detected, /capture the window under the pointer/);

      // Debian's English and Spanish pair is what is installed: detecting the
      // language offers the two targets it reaches, English alone Spanish.
      assert.deepEqual(await options(session, 'Target language'), ['English', 'Spanish']);
      await choose(session, env, 'Source language', 'English');
      assert.deepEqual(await options(session, 'Target language'), ['Spanish']);

      // Read again in the chosen language: the text box is a new one once it is done.
      await inPage(session, `document.querySelector('.capture-text-panel textarea').dataset.e2eOld = '1';`);
      await clickAt(env, await centreOf(session, await session.until(() => buttonByText(session, 'Recognize again'), 'Recognize again')));
      const english = await session.until(
        () => inPage(session, `return document.querySelector('.capture-text-panel textarea:not([data-e2e-old])')?.value || null;`),
        'the text recognised again',
        600,
      );
      assert.doesNotMatch(english, CJK, `read as English:\n${english}`);
      assert.match(english, /capture the window under the pointer/);

      await clickAt(env, await centreOf(session, await session.until(() => buttonByText(session, 'Translate'), 'Translate')));
      const copyTranslation = await session.until(() => buttonByText(session, 'Copy translation'), 'the translation', 600);
      await clickAt(env, await centreOf(session, copyTranslation));
      const spanish = await clipboardText(env, detected);
      assert.match(spanish, /\b(la|el|de|pantalla|ventana)\b/i, `translated:\n${spanish}`);
    },
    {
      screen: '1920x1080',
      prepare: async (env) => {
        const file = join(env.HOME, 'manual.png');
        const drawn = await run(
          'convert',
          ['-size', '760x520', 'xc:white', '-font', 'DejaVu-Sans-Mono', '-pointsize', '10', '-fill', 'black', '-annotate', '+8+16', MANUAL, file],
          env,
        );
        assert.equal(drawn.code, 0, drawn.err);
        viewer = background('display', ['-title', 'Manual', '-geometry', '+300+200', file], env);
        await waitFor(async () => (await windowsNamed(env, 'Manual')).length > 0, 'the picture viewer');
      },
    },
  ).finally(() => viewer?.stop());
});

// The panel beside the editor's toolbar is one of the editor's own surfaces,
// and every control in it reads at the WCAG AA ratio: on both desktops.
for (const compositor of [false, true]) {
  test(`the text panel is drawn on the editor's surface with readable controls (${compositor ? 'compositor' : 'plain window manager'})`, async () => {
    let viewer = null;
    await withVelmora(
      async (session, app) => {
        const { env } = app;
        await textPanelOver(session, env, 'Greeting');
        // The pointer off the toolbar, so no tooltip covers the panel.
        await xdotool(env, 'mousemove', '20', '1060');
        await sleep(600);

        const rects = await inPage(
          session,
          `const box = (el) => { const r = el.getBoundingClientRect(); return { name: el.textContent.trim() || el.getAttribute('aria-label'), x: r.x, y: r.y, width: r.width, height: r.height }; };
           const panel = document.querySelector('.capture-text-panel');
           const toolbar = document.querySelector('.capture-text-recognition').parentElement;
           return { panel: box(panel), toolbar: box(toolbar), controls: [...panel.querySelectorAll('button, select')].map(box) };`,
        );
        const screen = await screenPixels(env);
        const panel = backgroundIn(screen, rects.panel);
        const toolbar = backgroundIn(screen, rects.toolbar);
        assert.ok(
          panel.every((value, i) => Math.abs(value - toolbar[i]) <= 6),
          `the panel's ${panel} is the toolbar's ${toolbar}`,
        );
        assert.ok(rects.controls.length >= 4, 'Close, Copy text, Recognize again, the languages and Translate');
        for (const control of rects.controls) {
          const contrast = textContrast(screen, control);
          assert.ok(contrast >= 4.5, `"${control.name}" stands out ${contrast.toFixed(2)}:1`);
        }
      },
      {
        screen: '1920x1080',
        compositor,
        prepare: async (env) => {
          const file = join(env.HOME, 'greeting.png');
          const drawn = await run(
            'convert',
            ['-size', '640x160', 'xc:white', '-font', 'DejaVu-Sans-Mono', '-pointsize', '36', '-fill', 'black', '-annotate', '+16+60', 'Hello Velmora 2026\nThe quick brown fox', file],
            env,
          );
          assert.equal(drawn.code, 0, drawn.err);
          viewer = background('display', ['-title', 'Greeting', '-geometry', '+300+200', file], env);
          await waitFor(async () => (await windowsNamed(env, 'Greeting')).length > 0, 'the picture viewer');
        },
      },
    ).finally(() => viewer?.stop());
  });
}
