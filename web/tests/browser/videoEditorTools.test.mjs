import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startModuleHarness, waitUntil } from './modules.mjs';
import { videoProject } from './videoProject.mjs';

let harness;
let page;

const until = (check, what) => waitUntil(page, check, what);

/** Mounts the editor, then answers the export commands; each export waits until the test settles it. */
async function mount(project = videoProject()) {
  await page.setViewportSize({ width: 1200, height: 800 });
  await page.evaluate(async (project) => {
    const { mountVideoEditor } = await import('/tests/browser/mountVideoEditor.tsx');
    await mountVideoEditor({ project });
    const bridge = window.__bridge;
    window.__dialogAnswer = '/home/user/Videos/edit.mp4';
    bridge.handle('default_video_export_name', () => 'Velmora edit.mp4');
    bridge.handle('plugin:dialog|save', () => window.__dialogAnswer);
    bridge.handle('export_video_project', () => new Promise((resolve, reject) => (window.__export = { resolve, reject })));
    bridge.handle('cancel_video_versions', () => null);
    bridge.handle('generate_video_captions', () => new Promise(() => {}));
    bridge.handle('cancel_video_captions', () => null);
  }, project);
  await page.getByRole('slider', { name: 'Video playhead' }).waitFor();
}

const calls = (cmd) => page.evaluate((cmd) => window.__bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args), cmd);
const statusLine = () => page.evaluate(() => document.querySelector('.video-editor__status')?.textContent ?? null);
const errorLine = () => page.evaluate(() => document.querySelector('.video-editor__footer [role="alert"]')?.textContent ?? null);
const focused = () => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent ?? null);

before(async () => {
  harness = await startModuleHarness();
  page = await harness.blankPage();
});
after(async () => {
  await harness?.close();
});

describe('video editor tools', () => {
  test('a tool opens with its heading focused; Escape stops a running recognition first, then closes the tool onto its button', async () => {
    await mount();
    await page.getByRole('button', { name: 'Captions' }).click();
    assert.equal(await focused(), 'Captions');
    await page.getByRole('button', { name: 'Generate offline' }).click();
    await page.getByText('Recognizing speech on this computer…').waitFor();
    // The rail is busy while recognition runs; Escape goes to the recognition first.
    assert.equal(await page.getByRole('button', { name: 'Versions' }).isDisabled(), true);
    await page.keyboard.press('Escape');
    assert.equal((await calls('cancel_video_captions')).length, 1);
    assert.ok(await page.getByRole('heading', { name: 'Captions' }).isVisible());
    await page.getByRole('button', { name: 'Versions' }).click();
    assert.equal(await page.getByRole('heading', { name: 'Output versions' }).isVisible(), true);
    // The captions panel stays mounted behind the open tool.
    assert.equal(await page.locator('[data-panel="captions"][hidden]').getByText('Generate offline').count(), 1);
    await page.keyboard.press('Escape');
    await until(async () => (await page.getByRole('heading', { name: 'Output versions' }).count()) === 0, 'the tool closed');
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.tool), 'versions');
  });

  test('the export menu opens from the keyboard and Escape inside puts the focus back on its trigger', async () => {
    await mount();
    const trigger = page.getByRole('button', { name: 'More export options' });
    await trigger.focus();
    await page.keyboard.press('Space');
    await page.getByRole('menu', { name: 'Export' }).waitFor();
    assert.equal(await focused(), 'More export options');
    assert.equal(await trigger.evaluate((el) => el.classList.contains('is-keyboard')), true);
    await page.keyboard.press('Tab');
    assert.equal(await trigger.evaluate((el) => el.classList.contains('is-keyboard')), false);
    await page.keyboard.press('Escape');
    await until(async () => (await page.getByRole('menu').count()) === 0, 'the menu closed');
    assert.equal(await focused(), 'More export options');
    await trigger.click();
    await page.getByRole('menu').waitFor();
    await page.mouse.click(600, 400);
    await until(async () => (await page.getByRole('menu').count()) === 0, 'a press outside closed the menu');
  });

  test('Control+Return exports; Escape cancels once and the failure after it reads as a cancel', async () => {
    await mount();
    await page.evaluate(() => document.body.focus());
    await page.keyboard.press('Control+Enter');
    await until(async () => (await statusLine()) === 'Exporting…', 'the export running');
    const [request] = await calls('export_video_project');
    assert.equal(request.destination, '/home/user/Videos/edit.mp4');
    assert.equal((await calls('plugin:dialog|save'))[0].defaultPath, 'Velmora edit.mp4');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await until(async () => (await statusLine()) === 'Cancelling export…', 'the cancel sent');
    assert.deepEqual(await calls('cancel_video_versions'), [{ sessionId: request.sessionId, operationId: request.operationId }]);
    await page.evaluate(() => window.__export.reject({ code: 'exportFailed', message: 'stopped', recoverable: true }));
    await until(async () => (await statusLine()) === 'Export cancelled. No file was written.', 'the cancelled line');
    assert.equal(await errorLine(), null);
  });

  test('closing the save dialog leaves no status and no error; a completed export says Exported', async () => {
    await mount();
    await page.evaluate(() => (window.__dialogAnswer = null));
    await page.getByRole('button', { name: 'Export video' }).click();
    await until(async () => (await calls('plugin:dialog|save')).length === 1, 'the dialog asked');
    await until(() => page.getByRole('button', { name: 'Export video' }).isEnabled(), 'the editor free again');
    assert.deepEqual([await statusLine(), await errorLine(), (await calls('export_video_project')).length], [null, null, 0]);
    assert.equal(await focused(), 'Export video');
    await page.evaluate(() => (window.__dialogAnswer = '/home/user/Videos/edit.mp4'));
    await page.getByRole('button', { name: 'Export video' }).click();
    await until(async () => (await statusLine()) === 'Exporting…', 'the export running');
    await page.evaluate(() => window.__export.resolve('complete'));
    await until(async () => (await statusLine()) === 'Exported', 'the result line');
  });

  test('the GIF entry stops at 15 seconds of output', async () => {
    for (const [durationMs, disabled] of [
      [15_000, false],
      [15_001, true],
    ]) {
      await mount(videoProject({ durationMs }));
      await page.getByRole('button', { name: 'More export options' }).click();
      const gif = page.getByRole('menuitem', { name: 'GIF' });
      assert.equal(await gif.isDisabled(), disabled, `${durationMs} ms`);
      assert.equal(await page.getByText('Up to 15 s. Trim the timeline below 15 s to export a GIF.').count(), disabled ? 1 : 0);
    }
  });
});
