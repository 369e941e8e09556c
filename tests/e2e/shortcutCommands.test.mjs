// The command lines that stand in for global shortcuts where a session cannot
// register them: the shortcut page's `xdg-open velmora://...` and the desktop
// entry's actions. Each, run as a desktop's keyboard settings or launcher would
// run it, starts its action in the running instance.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

import { velmoraBinary, withVelmora } from './harness.mjs';
import {
  clipboardImage,
  closeOverlaysFromPage,
  isLiveCapturePage,
  openCaptureBy,
  pages,
  presentedOverlays,
  run,
  switchTo,
  waitFor,
} from './desktopTools.mjs';
import { createLibrary, seedScreenshots } from './seedHistory.mjs';

const top = resolve(new URL('.', import.meta.url).pathname, '../..');

// The installed entry's actions: { id, argv } with the Exec line split as the
// entry writes it (no quoting).
function entryActions(env) {
  const entry = readFileSync(join(env.XDG_DATA_HOME, 'applications/com.velmora.desktop.desktop'), 'utf8');
  const ids = /^Actions=(.*)$/m.exec(entry)[1].split(';').filter(Boolean);
  return ids.map((id) => {
    const group = entry.split(`[Desktop Action ${id}]\n`)[1].split('\n[')[0];
    return { id, argv: /^Exec=(.*)$/m.exec(group)[1].split(' ') };
  });
}

async function runs(env, [program, ...args]) {
  const { code, err } = await run(program, args, env);
  assert.equal(code, 0, `${program} ${args.join(' ')}: ${err}`);
}

const SEEDED_COLOUR = [0x33, 0x99, 0x66];

test('each command the shortcut page and the desktop entry list starts its action', async () => {
  await withVelmora(
    async (session, app) => {
      const { env } = app;
      await session.until(() => session.execute('return !!window.__VELMORA_WINDOW_BOOTSTRAP__;'), 'the coordinator');

      // An overlay covering the display, mapped by the X server, whose page is
      // the asked workflow; then closed so the next command may start one.
      const opensOverlay = (routePart) => async (command) => {
        await openCaptureBy(() => runs(env, command), env);
        const page = await switchTo(session, (p) => isLiveCapturePage(p) && p.url.includes(routePart), `an overlay page with ${routePart}`);
        await closeOverlaysFromPage(session);
        await waitFor(async () => (await presentedOverlays(env, 1920, 1080)).length === 0, 'the overlay closes');
        await waitFor(async () => !(await pages(session)).some((p) => p.handle === page.handle && isLiveCapturePage(p)), 'its page goes');
      };
      const copiesLatest = async (command) => {
        // Text in its place first, so only this run's copy can offer a picture
        // (an xclip owner answers any target with its text, so TARGETS decides).
        await run('sh', ['-c', 'printf text | xclip -selection clipboard -t UTF8_STRING -i'], env);
        const targets = async () => (await run('xclip', ['-selection', 'clipboard', '-t', 'TARGETS', '-o'], env)).out.split('\n');
        await waitFor(async () => !(await targets()).includes('image/png'), 'the text owns the clipboard');
        await runs(env, command);
        await waitFor(async () => (await targets()).includes('image/png'), 'a picture on the clipboard');
        const image = await clipboardImage(env);
        assert.deepEqual([image.width, image.height], [64, 48]);
        assert.deepEqual(image.at(10, 10), SEEDED_COLOUR);
      };
      const effects = {
        'velmora://capture/area': opensOverlay('workflow=screenshot'),
        'velmora://record/area': opensOverlay('workflow=recording'),
        'velmora://capture/repeat': opensOverlay('launch=repeat'),
        'velmora://history/latest/copy': copiesLatest,
      };

      const actions = entryActions(env);
      assert.deepEqual(actions.map((a) => a.argv.slice(1).join(' ')).sort(), Object.keys(effects).sort());
      for (const { id, argv } of actions) {
        assert.equal(argv[0], app.binary, `${id} runs the installed binary`);
        const link = argv[1];
        await effects[link](argv);
        await effects[link](['xdg-open', link]);
      }
    },
    {
      args: ['--show-coordinator'],
      screen: '1920x1080',
      prepare: async (env) => {
        const installed = await run(join(top, 'scripts/install-desktop-entry'), [velmoraBinary], env);
        assert.equal(installed.code, 0, installed.err);
        await createLibrary(velmoraBinary, env);
        seedScreenshots(env, [{ id: 'a1b2c3d4-0000-4000-8000-000000000001', title: 'Seeded', width: 64, height: 48, createdAtMs: Date.now(), color: '#339966' }]);
      },
    },
  );
});
