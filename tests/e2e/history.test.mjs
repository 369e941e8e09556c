// The history window in the real app over a seeded library: cards, a missing
// file's removal down to the database row, and a screenshot reopened in the
// history editor window, whose session goes with the window.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { randomUUID } from 'node:crypto';

import { velmoraBinary, withVelmora } from './harness.mjs';
import { clickButton } from './desktopTools.mjs';
import { cacheFolder, createLibrary, seedScreenshots, sqlite } from './seedHistory.mjs';

const now = Date.now();
const rows = [
  { id: randomUUID(), title: 'Seeded first', width: 320, height: 200, createdAtMs: now - 1_000 },
  { id: randomUUID(), title: 'Seeded second', width: 240, height: 160, createdAtMs: now - 2_000 },
  { id: randomUUID(), title: 'Seeded gone', width: 100, height: 100, createdAtMs: now - 3_000, missing: true, leftover: true },
];

const handles = (session) => session.call('GET', '/window/handles');

// Switches the session to the window whose page URL contains `part`.
async function switchTo(session, part) {
  return session.until(async () => {
    for (const handle of await handles(session)) {
      // A window listed a moment ago may be gone (the coordinator closes as
      // the history opens): it is simply not the one.
      const switched = await session.call('POST', '/window', { handle }).then(() => true, () => false);
      if (!switched) continue;
      const url = await session.url().catch(() => '');
      if (url.includes(part)) return handle;
    }
    return null;
  }, `a window showing ${part}`);
}

const count = (session, css) => session.execute(`return document.querySelectorAll(${JSON.stringify(css)}).length;`);
const textOf = (session, css) => session.execute(`return document.querySelector(${JSON.stringify(css)})?.textContent ?? null;`);

test('the history window over a seeded library: missing files, removal and re-editing', async () => {
  let seeded;
  await withVelmora(
    async (session, app) => {
      await session.until(() => session.execute('return !!document.querySelector(".coordinator");'), 'the coordinator');
      await clickButton(session, 'body', 'More');
      await session.until(() => session.execute('return !!document.querySelector("[role=menu]");'), 'the More menu');
      await clickButton(session, '[role="menu"]', 'Open history');

      await switchTo(session, 'view=history');
      await session.until(async () => (await count(session, '.history-card')) === 3, 'three cards');
      const missingCard = `[data-history-id="${rows[2].id}"]`;
      assert.equal(await textOf(session, `${missingCard} .history-preview`), 'File missing');
      assert.deepEqual(
        await session.execute(`return [...document.querySelectorAll(arguments[0] + ' .history-card__actions button')].map((b) => b.textContent);`, [missingCard]),
        ['Remove from history'],
      );

      await clickButton(session, missingCard, 'Remove from history');
      await session.until(() => session.execute('return !!document.querySelector("[role=dialog]");'), 'the confirmation');
      await clickButton(session, '[role="dialog"]', 'Remove from history');
      await session.until(async () => (await count(session, '.history-card')) === 2, 'two cards');
      assert.equal(sqlite(app.env, 'select count(*) from history_items').trim(), '2');
      // A managed entry takes its asset folder along even when its picture was already gone.
      assert.equal(existsSync(seeded[2].folder), false);

      await clickButton(session, `[data-history-id="${rows[0].id}"]`, 'Re-edit');
      const editor = await switchTo(session, `view=history-editor&historyId=${rows[0].id}`);
      assert.ok(editor);
      await session.until(() => session.execute('return !!document.querySelector(".annotation-editor__stage");'), 'the annotation editor');
      await session.until(
        () => session.execute('return document.querySelector("[role=status].history-editor__notice")?.textContent ?? null;'),
        'the flattened-image notice',
      );
      const sessions = join(cacheFolder(app.env), 'sessions');
      assert.equal(readdirSync(sessions).length, 1);

      await session.call('DELETE', '/window');
      await session.until(() => readdirSync(sessions).length === 0, 'the re-edit session goes with its window');
    },
    {
      args: ['--show-coordinator'],
      prepare: async (env) => {
        await createLibrary(velmoraBinary, env);
        seeded = seedScreenshots(env, rows);
      },
    },
  );
});
