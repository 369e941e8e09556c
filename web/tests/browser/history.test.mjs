import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startModuleHarness, waitUntil } from './modules.mjs';

let harness;
let page;

const ID = (n) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;

function item(n, overrides = {}) {
  return {
    id: ID(n), kind: 'screenshot', createdAtMs: 1_700_000_000_000 - n * 1000, title: `Capture ${n}`,
    mediaPath: `/data/history/${n}.png`, thumbnailPath: null, mimeType: 'image/png', widthPixels: 400, heightPixels: 300,
    durationMs: null, thumbnailTimeMs: null, sizeBytes: 1000, favorite: false, managed: true, missing: false,
    sourceSessionId: null, editProjectPath: null, ...overrides,
  };
}

const items = (count) => Array.from({ length: count }, (_, i) => item(i + 1));
const onePage = (list) => ({ items: list, nextCursor: null, hasAnyItems: true });

async function mount(options) {
  await page.evaluate(async (options) => {
    const { mountHistory } = await import('/tests/browser/mountHistory.tsx');
    await mountHistory(options);
  }, options);
}

const calls = (name) => page.evaluate((name) => window.__calls.filter((c) => !name || c.name === name).map((c) => (name ? c.args : c.name)), name);

const until = (check, what) => waitUntil(page, check, what);

async function dragFrom(locator) {
  const box = await locator.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + 12, box.y + box.height / 2, { steps: 3 });
  await page.mouse.up();
}

before(async () => {
  harness = await startModuleHarness();
  page = await harness.blankPage();
  await page.setViewportSize({ width: 1000, height: 700 });
});
after(async () => {
  await harness?.close();
});

describe('history window', () => {
  test('lays cards out in columns of at least 180 px with 12 px gaps, at most 1,180 px wide', async () => {
    await page.setViewportSize({ width: 1400, height: 700 });
    await mount({ view: 'history', answers: { query: onePage(items(12)) } });
    await page.getByRole('listitem').first().waitFor();
    const grid = await page.locator('.history-grid').evaluate((el) => {
      const style = getComputedStyle(el);
      return { width: el.getBoundingClientRect().width, gap: style.columnGap, columns: style.gridTemplateColumns.split(' ').map(parseFloat) };
    });
    assert.equal(grid.width, 1180);
    assert.equal(grid.gap, '12px');
    assert.ok(grid.columns.every((width) => width >= 180), grid.columns.join());
    assert.equal(grid.columns.length, 6);
    await page.setViewportSize({ width: 1000, height: 700 });
  });

  test('with 120 matching items, Load more twice shows 50, 100 and 120 cards, and then goes', async () => {
    const query = `fn:const q = args[0]; const all = Array.from({ length: 120 }, (_, i) => i + 1);
      const start = q.after ? all.findIndex((n) => '00000000-0000-4000-8000-' + String(n).padStart(12, '0') === q.after.id) + 1 : 0;
      const items = all.slice(start, start + q.limit).map((n) => ({ ...window.__template, id: '00000000-0000-4000-8000-' + String(n).padStart(12, '0'), title: 'Capture ' + n, createdAtMs: 1700000000000 - n * 1000 }));
      const last = items[items.length - 1];
      return { items, nextCursor: start + q.limit < all.length ? { createdAtMs: last.createdAtMs, id: last.id } : null, hasAnyItems: true };`;
    await page.evaluate((template) => { window.__template = template; }, item(0));
    await mount({ view: 'history', answers: { query } });
    const counts = [];
    for (let round = 0; round < 3; round += 1) {
      await until(async () => (await page.locator('.history-card').count()) === [50, 100, 120][round], `${[50, 100, 120][round]} cards`);
      counts.push(await page.locator('.history-card').count());
      if (round < 2) await page.getByRole('button', { name: 'Load more' }).click();
    }
    assert.deepEqual(counts, [50, 100, 120]);
    assert.equal(await page.getByRole('button', { name: 'Load more' }).count(), 0);
    assert.deepEqual((await calls('query')).map(([q]) => q.limit), [50, 50, 50]);
  });

  test('selection limits: 500 of 620, at most 50 dragged, and a selection drags in its order', async () => {
    await mount({ view: 'history', answers: { query: onePage(items(620)) } });
    await page.getByRole('button', { name: 'Select', exact: true }).click();
    await page.getByRole('checkbox', { name: 'Select all shown' }).click();
    await page.getByText('500 selected').waitFor();
    assert.deepEqual(await page.getByRole('checkbox', { name: 'Select all shown' }).evaluate((box) => [box.checked, box.indeterminate]), [true, true]);
    assert.equal(await page.getByRole('alert').textContent(), 'You can delete up to 500 items at a time.Try again');
    await dragFrom(page.getByRole('button', { name: 'Preview or drag Capture 1', exact: true }));
    await page.getByText('Select at most 50 items to drag.').waitFor();
    assert.deepEqual(await calls('drag'), []);
    assert.deepEqual(await calls('dragMany'), []);

    await page.getByRole('checkbox', { name: 'Select all shown' }).click();
    await page.getByText('0 selected').waitFor();
    for (const n of [3, 1, 2]) await page.getByRole('checkbox', { name: `Select Capture ${n}`, exact: true }).check();
    await dragFrom(page.getByRole('button', { name: 'Preview or drag Capture 1', exact: true }));
    await until(async () => (await calls('dragMany')).length === 1, 'the drag');
    const [[ids, origin]] = await calls('dragMany');
    assert.deepEqual(ids, [ID(3), ID(1), ID(2)]);
    assert.equal(origin.schemaVersion, 1);
  });

  test('the card menu stays whole inside the window, under the header and at the bottom edge', async () => {
    await page.setViewportSize({ width: 1000, height: 700 });
    await mount({ view: 'history', answers: { query: onePage(items(12)), ensureThumbnail: 'reject' } });
    // Every entry is inside the window and is what a click at its centre reaches.
    const uncovered = () => page.evaluate(() => [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].filter((entry) => {
      const r = entry.getBoundingClientRect();
      const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
      return r.top < 0 || r.bottom > innerHeight || !hit || !entry.contains(hit);
    }).map((entry) => entry.textContent));
    for (const n of [1, 12]) {
      const more = page.getByRole('button', { name: `More actions for Capture ${n}`, exact: true });
      await more.scrollIntoViewIfNeeded();
      await more.click();
      await page.getByRole('menu').waitFor();
      assert.deepEqual(await uncovered(), [], `the menu of Capture ${n}`);
      await page.keyboard.press('Escape');
    }
  });

  test('the card menu opens from the keyboard, wraps, and returns focus when it closes', async () => {
    await mount({ view: 'history', answers: { query: onePage([item(1), item(2, { kind: 'recording', mimeType: 'video/mp4', durationMs: 5000 })]), ensureThumbnail: 'reject' } });
    const more = page.getByRole('button', { name: 'More actions for Capture 1' });
    await more.focus();
    await page.keyboard.press('ArrowUp');
    const menu = page.getByRole('menu', { name: 'Actions for Capture 1' });
    assert.deepEqual(await menu.getByRole('menuitem').allTextContents(), ['Rename', 'Preview', 'File tags & comments', 'Open', 'Copy', 'Show in file manager', 'Re-edit', 'Delete']);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Delete');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Rename');
    await page.keyboard.press('Escape');
    assert.equal(await menu.count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'More actions for Capture 1');
    await page.getByRole('button', { name: 'More actions for Capture 2' }).click();
    assert.deepEqual(await page.getByRole('menu').getByRole('menuitem').allTextContents(), ['Rename', 'Preview', 'File tags & comments', 'Copy', 'Show in file manager', 'Delete']);
    await page.getByRole('menuitem', { name: 'Preview' }).click();
    await until(async () => (await calls('quickLook')).length === 1, 'the preview');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'More actions for Capture 2');
  });
});

describe('quick history', () => {
  const list = [item(1), item(2), item(3, { missing: true })];

  async function mountQuick(answers = {}) {
    await mount({ view: 'history', props: { quick: true }, answers: { query: onePage(list), ...answers } });
    await page.locator(`#quick-history-${ID(1)}`).waitFor();
  }

  test('arrows move the active row, Enter copies it and closes the window', async () => {
    await mountQuick();
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Search history');
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.evaluate(() => document.activeElement.id), `quick-history-${ID(3)}`);
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement.id), `quick-history-${ID(3)}`);
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.evaluate(() => document.activeElement.id), `quick-history-${ID(1)}`);
    assert.deepEqual(await page.locator('[role="row"]').evaluateAll((rows) => rows.map((r) => r.tabIndex)), [0, -1, -1]);
    const preview = await page.locator(`#quick-history-${ID(1)} .quick-history__preview`).boundingBox();
    assert.deepEqual([preview.width, preview.height], [80, 52]);
    await page.keyboard.press('Enter');
    await until(async () => (await calls()).includes('closeWindow'), 'closing');
    assert.deepEqual((await calls()).filter((name) => name !== 'query'), ['copy', 'closeWindow']);
    assert.deepEqual(await calls('copy'), [[ID(1)]]);
  });

  test('Enter with two selected does nothing; Escape clears the selection, then closes', async () => {
    await mountQuick();
    await page.getByRole('checkbox', { name: 'Select Capture 1', exact: true }).check();
    await page.getByRole('checkbox', { name: 'Select Capture 2', exact: true }).check();
    await page.locator(`#quick-history-${ID(1)}`).focus();
    await page.keyboard.press('Enter');
    assert.equal(await page.getByRole('button', { name: 'Copy and close' }).isDisabled(), true);
    await page.keyboard.press('Escape');
    await page.getByText('3 items loaded · stored on this computer').waitFor();
    assert.deepEqual((await calls()).filter((name) => name !== 'query'), []);
    await page.keyboard.press('Escape');
    await until(async () => (await calls()).includes('closeWindow'), 'closing');
    assert.deepEqual((await calls()).filter((name) => name !== 'query'), ['closeWindow']);
  });

  test('Space previews the active row unless its file is missing', async () => {
    await mountQuick();
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press(' ');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press(' ');
    await until(async () => (await calls('quickLook')).length === 1, 'the preview');
    await page.waitForTimeout(50);
    assert.deepEqual(await calls('quickLook'), [[ID(2)]]);
  });
});

describe('pin', () => {
  const menuBox = () => page.getByRole('menu').boundingBox();

  test('a right click near the corner keeps the menu 8 px inside; Escape closes the menu, then the pin', async (t) => {
    await page.setViewportSize({ width: 400, height: 300 });
    t.after(() => page.setViewportSize({ width: 1000, height: 700 }));
    await mount({ view: 'pin', props: { historyId: ID(1) }, answers: { get: item(1) } });
    await page.getByRole('img', { name: 'Pinned screenshot' }).waitFor();
    await page.mouse.click(390, 290, { button: 'right' });
    await page.getByRole('menu').waitFor();
    const box = await menuBox();
    assert.equal(Math.round(box.x + box.width), 392);
    assert.equal(Math.round(box.y + box.height), 292);
    assert.deepEqual(await page.getByRole('menuitem').allTextContents(), ['Copy', 'Open', 'Show in file manager', 'Pin controls', 'Close pinned screenshot']);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Copy');
    await page.keyboard.press('Escape');
    assert.equal(await page.getByRole('menu').count(), 0);
    assert.deepEqual((await calls()).filter((name) => name !== 'get'), []);
    await page.keyboard.press('Escape');
    await until(async () => (await calls()).includes('closeWindow'), 'closing');
  });

  test('zoom keys, the 28 px controls and window drags', async () => {
    await mount({ view: 'pin', props: { historyId: ID(1) }, answers: { get: item(1) } });
    await page.getByRole('img', { name: 'Pinned screenshot' }).waitFor();
    for (const key of ['Control+=', 'Control++', 'Control+-', 'Control+0', 'Control+Alt+=']) await page.keyboard.press(key);
    await until(async () => (await calls('zoom')).length === 4, 'four zooms');
    assert.deepEqual((await calls('zoom')).flat(), ['in', 'in', 'out', 'fit']);
    // The wheel zooms too: up in, down out.
    await page.mouse.move(200, 150);
    await page.mouse.wheel(0, -100);
    await until(async () => (await calls('zoom')).length === 5, 'a wheel zoom');
    await page.mouse.wheel(0, 100);
    await until(async () => (await calls('zoom')).length === 6, 'another wheel zoom');
    assert.deepEqual((await calls('zoom')).flat().slice(4), ['in', 'out']);
    const controls = await page.getByRole('button', { name: 'Pin controls' }).boundingBox();
    const close = await page.getByRole('button', { name: 'Close pinned screenshot' }).boundingBox();
    assert.deepEqual([controls.width, controls.height, close.width, close.height], [28, 28, 28, 28]);
    await page.mouse.move(300, 300);
    await page.mouse.down();
    await page.mouse.up();
    await until(async () => (await calls()).includes('startDragging'), 'the window drag');
  });


  for (const [name, pinned] of [
    ['a GIF export', item(1, { kind: 'videoExport', mimeType: 'image/gif', durationMs: 2000 })],
    ['a missing screenshot', item(1, { missing: true })],
    ['an item that cannot be read', 'reject'],
  ]) {
    test(`${name} shows the unavailable message`, async () => {
      await mount({ view: 'pin', props: { historyId: ID(1) }, answers: { get: pinned } });
      await page.getByRole('alert').filter({ hasText: 'Pinned screenshot is unavailable.' }).waitFor();
      assert.equal(await page.getByRole('img').count(), 0);
    });
  }

  test('a failed zoom shows the action error and the pin stays', async () => {
    await mount({ view: 'pin', props: { historyId: ID(1) }, answers: { get: item(1), zoom: 'reject' } });
    await page.getByRole('img', { name: 'Pinned screenshot' }).waitFor();
    await page.keyboard.press('Control+=');
    await page.getByRole('alert').filter({ hasText: 'The local history action could not be completed.' }).waitFor();
    assert.equal(await page.getByRole('img', { name: 'Pinned screenshot' }).count(), 1);
  });
});

describe('history editor host', () => {
  const image = { sessionId: '0f8fad5b-d9cb-469f-a165-70867728950e', sourcePath: '/cache/sessions/s/source.png', widthPixels: 400, heightPixels: 300, scaleFactor: 1, colorSpace: 'srgb', target: { kind: 'region', displayId: 'history', windowId: null, rectPoints: { x: 0, y: 0, width: 400, height: 300 } } };
  const notice = 'Editable layers are unavailable for this older screenshot. New edits will start from the flattened image.';
  const project = (width) => ({
    schemaVersion: 2,
    source: { format: 'png', kind: 'region', widthPixels: width, heightPixels: 300, colorSpace: 'srgb' },
    document: { version: 3, crop: { x: 0, y: 0, width: 1, height: 1 }, annotations: [] },
    export: { format: 'jpeg', background: { kind: 'original', color: '#ffffff', secondaryColor: '#000000', angleDegrees: 0, padding: 'none', cornerRadius: 'none', shadow: false }, windowBackground: { removeBackground: false, keepShadow: false } },
  });

  // 12 px from the bottom edge; in a window too narrow for the toolbar to sit
  // above the picture, the toolbar takes the bottom and the notice the top.
  for (const [name, stored, viewport, side] of [
    ['without a stored project', null, { width: 1000, height: 700 }, 'top'],
    ['whose project names another image size', project(401), { width: 1000, height: 700 }, 'top'],
    ['without a stored project, in a wide window', null, { width: 1400, height: 800 }, 'bottom'],
  ]) {
    test(`a PNG screenshot ${name} opens the editor with the flattened-image notice`, async () => {
      await page.setViewportSize(viewport);
      await mount({ view: 'editor', props: { historyId: ID(1) }, answers: { get: item(1), prepareScreenshotEdit: { image, project: stored } } });
      await page.locator('.annotation-editor__stage').waitFor();
      const status = page.getByRole('status').filter({ hasText: notice });
      await status.waitFor();
      const box = await status.boundingBox();
      const gap = side === 'top' ? box.y : viewport.height - (box.y + box.height);
      assert.equal(Math.round(gap), 12);
      const bar = await page.locator('.annotation-editor__topbar').boundingBox();
      assert.ok(box.y + box.height <= bar.y || box.y >= bar.y + bar.height, 'the notice leaves the toolbar uncovered');
      assert.ok(box.width <= 560);
      assert.equal(await status.evaluate((el) => getComputedStyle(el).pointerEvents), 'none');
      assert.deepEqual(await calls('prepareScreenshotEdit'), [[ID(1)]]);
      await page.setViewportSize({ width: 1000, height: 700 });
    });
  }

  test('a readable project opens without the notice', async () => {
    await mount({ view: 'editor', props: { historyId: ID(1) }, answers: { get: item(1), prepareScreenshotEdit: { image, project: project(400) } } });
    await page.locator('.annotation-editor__stage').waitFor();
    await page.waitForTimeout(50);
    assert.equal(await page.getByText(notice).count(), 0);
  });

  const recording = (overrides) => item(1, { kind: 'recording', mimeType: 'video/mp4', durationMs: 4000, sourceSessionId: '11111111-2222-4333-8444-555555555555', editProjectPath: '/data/p.json', ...overrides });

  for (const [name, answers] of [
    ['a recording of no length', { get: recording({ durationMs: 0 }) }],
    ['a recording without an edit project', { get: recording({ editProjectPath: null }) }],
    ['a GIF', { get: item(1, { kind: 'videoExport', mimeType: 'image/gif', durationMs: 100 }) }],
    ['a screenshot that cannot be prepared', { get: item(1), prepareScreenshotEdit: 'reject' }],
  ]) {
    test(`${name} cannot be reopened`, async () => {
      await mount({ view: 'editor', props: { historyId: ID(1) }, answers });
      await page.getByRole('alert').filter({ hasText: 'This history item cannot be reopened for editing.' }).waitFor();
    });
  }

  test('a recording opens the video editor on its source session', async () => {
    await mount({ view: 'editor', props: { historyId: ID(1) }, answers: { get: recording({}) } });
    await page.locator('[data-video-session="11111111-2222-4333-8444-555555555555"]').waitFor({ state: 'attached' });
    assert.deepEqual(await calls('prepareScreenshotEdit'), []);
  });
});
