import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startModuleHarness, waitUntil } from './modules.mjs';

const SESSION = '0f8fad5b-d9cb-469f-a165-70867728950e';
const ok = null;

let harness;
let page;

/** Mounts a fresh editor with the bridge mocked; `answers` are command results (a function runs in the page). */
async function mount({ width = 400, height = 300, answers = {}, props = {} } = {}) {
  await page.evaluate(async (options) => {
    const { mountEditor } = await import('/tests/browser/mountEditor.ts');
    await mountEditor(options);
  }, { width, height, answers, props, sessionId: SESSION });
}

// The availability checks run once per editor and says nothing about an action.
const commands = () => page.evaluate(() => window.__bridge.calls.map((c) => c.cmd).filter((c) => c !== 'hdr_supported' && c !== 'hdr_canvas_supported'));
const callsOf = (cmd) => page.evaluate((cmd) => window.__bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args), cmd);
const until = (check, what) => waitUntil(page, check, what);

const CLOSING = { cancel_session: ok, close_capture_overlays: ok, finish_session: ok, complete_copied_session: ok, copy_result: { historySaved: true }, retry_screenshot_history: ok };

async function drawRectangle() {
  await page.getByRole('button', { name: 'Rectangle', exact: true }).click();
  const box = await page.locator('.annotation-editor__stage').boundingBox();
  await page.mouse.move(box.x + 40, box.y + 40);
  await page.mouse.down();
  await page.mouse.move(box.x + 120, box.y + 100, { steps: 5 });
  await page.mouse.up();
}

/** Chunk types of a PNG given as Base64. */
function pngChunks(base64) {
  const bytes = Buffer.from(base64, 'base64');
  const types = [];
  for (let at = 8; at < bytes.length; at += 12 + bytes.readUInt32BE(at)) types.push(bytes.subarray(at + 4, at + 8).toString('latin1'));
  return types;
}

before(async () => {
  harness = await startModuleHarness();
  page = await harness.blankPage();
});
after(async () => {
  await harness?.close();
});

describe('annotation editor', () => {
  beforeEach(async () => {
    await page.keyboard.press('Escape').catch(() => {});
  });

  test('Escape in a fresh editor cancels the session, then closes the capture windows', async () => {
    await mount({ answers: CLOSING });
    await page.keyboard.press('Escape');
    await until(async () => (await commands()).length === 2, 'closing');
    assert.deepEqual(await commands(), ['cancel_session', 'close_capture_overlays']);
  });

  test('after drawing, Escape first clears the selection, then asks before discarding', async () => {
    await mount({ answers: CLOSING });
    await drawRectangle();
    await until(() => page.locator('.annotation-shape.is-selected').count().then((n) => n === 1), 'a selected rectangle');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.annotation-shape.is-selected').count(), 0);
    await page.keyboard.press('Escape');
    await page.getByRole('heading', { name: 'Discard edits?' }).waitFor();
    assert.deepEqual(await commands(), []);
    await page.getByRole('button', { name: 'Discard edits' }).click();
    await until(async () => (await commands()).length === 2, 'discarding');
    assert.deepEqual(await commands(), ['cancel_session', 'close_capture_overlays']);
  });

  test('Copy delivers an sRGB-tagged PNG of the document with its project', async () => {
    await mount({ answers: CLOSING });
    await drawRectangle();
    await page.getByRole('button', { name: 'Copy', exact: true }).click();
    await until(async () => (await commands()).includes('close_capture_overlays'), 'completion');
    assert.deepEqual(await commands(), ['complete_copied_session', 'close_capture_overlays']);
    const [args] = await callsOf('complete_copied_session');
    assert.deepEqual(pngChunks(args.pngBytes).slice(0, 2), ['IHDR', 'sRGB']);
    const project = JSON.parse(args.project.projectJson);
    assert.equal(project.document.annotations[0].kind, 'rectangle');
    assert.equal(args.project.sourceBytes, null);
  });

  test('a copy whose history failed waits for Retry history, then finishes and closes', async () => {
    await mount({ answers: { ...CLOSING, copy_result: { historySaved: false } } });
    await page.keyboard.press('Control+c');
    const alert = page.getByRole('alert');
    await alert.getByText('Your output was delivered, but history could not be saved. Retry history before continuing, or cancel to discard this edit session.').waitFor();
    await page.keyboard.press('Control+s');
    assert.deepEqual(await commands(), ['copy_result']);
    await page.getByRole('button', { name: 'Retry history' }).click();
    await until(async () => (await commands()).includes('close_capture_overlays'), 'closing');
    assert.deepEqual(await commands(), ['copy_result', 'retry_screenshot_history', 'finish_session', 'close_capture_overlays']);
  });

  test('after a crop the project carries the cropped PNG and a region source', async () => {
    await mount({ width: 400, height: 300, answers: CLOSING });
    await page.getByRole('button', { name: 'Crop', exact: true }).click();
    const handle = page.getByRole('button', { name: 'Resize southEast' });
    const box = await handle.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x - 200, box.y - 150, { steps: 5 });
    await page.mouse.up();
    await page.getByRole('button', { name: 'Apply crop' }).click();
    await page.getByRole('button', { name: 'Copy', exact: true }).click();
    await until(async () => (await commands()).includes('close_capture_overlays'), 'completion');
    const [args] = await callsOf('complete_copied_session');
    const project = JSON.parse(args.project.projectJson);
    assert.equal(project.source.kind, 'region');
    assert.ok(project.source.widthPixels < 400 && project.source.heightPixels < 300);
    const source = Buffer.from(args.project.sourceBytes, 'base64');
    assert.equal(source.readUInt32BE(16), project.source.widthPixels);
    assert.equal(source.readUInt32BE(20), project.source.heightPixels);
  });

  test('the HDR switch explains itself when HDR editing is unavailable', async () => {
    await mount({ answers: { ...CLOSING, hdr_supported: false } });
    const hdr = page.getByRole('switch', { name: 'Enable HDR' });
    assert.equal(await hdr.isDisabled(), true);
    assert.equal(await hdr.getAttribute('data-tooltip'), 'HDR editing is not available on Linux.');
    await page.getByRole('button', { name: 'Export options' }).click();
    const formats = await page.getByRole('radio').evaluateAll((radios) => radios.map((r) => r.parentElement.textContent));
    assert.deepEqual(formats, ['PNG', 'JPEG']);
  });

  test('with HDR available, a second export of the same document reuses the prepared image', async () => {
    await mount({
      answers: {
        ...CLOSING,
        hdr_supported: true,
        default_output_name: 'velmora-1.png',
        prepare_hdr_image: { id: 'hdr-1', width: 400, height: 300, fallbackPath: '/tmp/f.png' },
        cancel_hdr_image: ok,
        'plugin:dialog|save': '/tmp/out.heic',
        save_hdr_image: "fn:window.__saves = (window.__saves ?? 0) + 1; if (window.__saves === 1) throw { code: 'outputFailed', message: 'disk full', recoverable: true }; return null;",
      },
    });
    await page.getByRole('button', { name: 'Export options' }).click();
    await page.getByRole('radio', { name: 'HEIC' }).click();
    await page.getByRole('button', { name: 'Export and close' }).click();
    await page.getByRole('alert').getByText('Could not prepare or deliver the image. Your edits are preserved. Retry; for an existing file, choose a new name.').waitFor();
    await page.getByRole('button', { name: 'Export and close' }).click();
    await until(async () => (await commands()).includes('close_capture_overlays'), 'closing');
    const cmds = await commands();
    assert.equal(cmds.filter((c) => c === 'prepare_hdr_image').length, 1);
    assert.equal(cmds.filter((c) => c === 'save_hdr_image').length, 2);
    assert.deepEqual(cmds.slice(-2), ['finish_session', 'close_capture_overlays']);
  });

  test('on a standard display the live canvas draws and the switch says the display has no HDR', async () => {
    await mount({ answers: { ...CLOSING, hdr_supported: true, hdr_canvas_supported: true }, props: { gpuBackend: 'fake' } });
    const hdr = page.getByRole('switch', { name: 'Enable HDR' });
    await until(() => hdr.isEnabled(), 'HDR availability');
    await hdr.click();
    await until(() => page.evaluate(() => window.__gpuDraws > 0), 'a live draw');
    const tooltip = await hdr.getAttribute('data-tooltip');
    assert.equal(tooltip.split('\n')[0], 'This display does not support HDR. HDR tools still work.');
    assert.equal(await page.locator('canvas.annotation-editor__hdr').count(), 1);
  });

  test('without HDR editing, a document with bright annotations exports as an ordinary PNG', async () => {
    const bright = { id: 'b', kind: 'rectangle', rect: { x: 0.1, y: 0.1, width: 0.3, height: 0.3 }, color: '#ff315f', opacity: 1, strokeWidth: 0.006, hdrGain: 3 };
    await mount({ answers: { ...CLOSING, hdr_supported: false, default_output_name: 'velmora-1.png', 'plugin:dialog|save': '/tmp/out.png', save_result: { historySaved: true } }, props: { annotations: [bright] } });
    await page.getByRole('button', { name: 'Export and close' }).click();
    await until(async () => (await commands()).includes('close_capture_overlays'), 'closing');
    assert.deepEqual(await commands(), ['default_output_name', 'plugin:dialog|save', 'save_result', 'finish_session', 'close_capture_overlays']);
    const [save] = await callsOf('save_result');
    assert.equal(save.format, 'png');
    assert.equal(JSON.parse(save.project.projectJson).document.annotations[0].hdrGain, 3);
  });

  test('an output too large for HDR says so on the switch', async () => {
    await mount({ width: 9000, height: 100, answers: { ...CLOSING, hdr_supported: true } });
    const hdr = page.getByRole('switch', { name: 'Enable HDR' });
    await until(() => hdr.isEnabled(), 'HDR availability');
    await hdr.click();
    const tooltip = await hdr.getAttribute('data-tooltip');
    assert.match(tooltip, /HDR supports up to 8192 px per edge and 16,777,216 pixels\. Crop the image or reduce the background padding\./);
  });
});

describe('annotation editor editing', () => {
  const imageSrc = () => page.locator('.annotation-editor__image').first().getAttribute('src');
  const imageSize = () => page.locator('.annotation-editor__image').first().evaluate((img) => new Promise((resolve) => {
    const done = () => resolve([img.naturalWidth, img.naturalHeight]);
    if (img.complete && img.naturalWidth) done();
    else img.addEventListener('load', done, { once: true });
  }));

  test('rotating twice and undoing twice restores the captured image', async () => {
    await mount({ width: 400, height: 300, answers: CLOSING });
    const original = await imageSrc();
    const rotate = page.getByRole('button', { name: 'Rotate 90° clockwise' });
    await rotate.click();
    assert.deepEqual(await imageSize(), [300, 400]);
    await rotate.click();
    assert.deepEqual(await imageSize(), [400, 300]);
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    assert.equal(await imageSrc(), original);
  });

  test('Control+Z during a crop draft drops the draft and keeps the last annotation', async () => {
    await mount({ answers: CLOSING });
    await drawRectangle();
    await page.getByRole('button', { name: 'Crop', exact: true }).click();
    const handle = page.getByRole('button', { name: 'Resize east' });
    const box = await handle.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x - 100, box.y + box.height / 2, { steps: 4 });
    await page.mouse.up();
    await page.keyboard.press('Control+z');
    assert.match(await page.locator('.annotation-editor__crop-frame').getAttribute('style'), /width: 100%/);
    assert.equal(await page.locator('.annotation-editor__layer .annotation-shape').count(), 1);
  });

  test('pasting cascades copies and an empty clipboard pastes nothing', async () => {
    await mount({ answers: CLOSING });
    await page.keyboard.press('Control+v');
    assert.equal(await page.locator('.annotation-editor__layer .annotation-shape').count(), 0);
    await drawRectangle();
    await page.keyboard.press('Control+c');
    await page.getByRole('status').getByText('Selected annotation copied.').waitFor();
    await page.keyboard.press('Control+v');
    await page.keyboard.press('Control+v');
    assert.equal(await page.locator('.annotation-editor__layer .annotation-shape').count(), 3);
    await page.getByRole('status').getByText('Annotation pasted.').waitFor();
  });

  for (const [height, disabled] of [[100, true], [120, false]]) {
    test(`the scrolling button for a region ${height} pt tall is ${disabled ? 'disabled' : 'enabled'}`, async () => {
      await mount({ width: 400, height, answers: CLOSING, props: { startScrollingCapture: 'host' } });
      const button = page.getByRole('button', { name: 'Scrolling screenshot' });
      assert.equal(await button.isDisabled(), disabled);
      if (disabled) assert.equal(await button.getAttribute('data-tooltip'), 'The selection is too short for a scrolling screenshot. Select at least 120 pt.');
    });
  }

  test('typed text commits on Enter, with Space typing a space rather than panning', async () => {
    await mount({ answers: CLOSING });
    await page.getByRole('button', { name: 'Text', exact: true }).click();
    const box = await page.locator('.annotation-editor__stage').boundingBox();
    await page.mouse.click(box.x + 60, box.y + 60);
    const field = page.getByRole('textbox', { name: 'Annotation text' });
    await field.waitFor();
    await page.keyboard.type('two words');
    assert.equal(await page.locator('.annotation-editor__stage').getAttribute('data-panning'), null);
    await page.keyboard.press('Enter');
    await page.locator('.annotation-editor__layer [data-kind="text"]').waitFor();
    assert.equal(await page.locator('.annotation-editor__layer [data-kind="text"]').textContent(), 'two words');
  });

  test('the field says what Escape does, and Escape then drops the typed text', async () => {
    await mount({ answers: CLOSING });
    await page.getByRole('button', { name: 'Text', exact: true }).click();
    const box = await page.locator('.annotation-editor__stage').boundingBox();
    await page.mouse.click(box.x + 60, box.y + 60);
    const field = page.getByRole('textbox', { name: 'Annotation text' });
    await field.waitFor();
    await page.keyboard.type('not wanted');
    const hint = page.getByRole('note');
    assert.match(await hint.textContent(), /Esc discards it/);
    const [fieldBox, hintBox] = [await field.boundingBox(), await hint.boundingBox()];
    assert.ok(hintBox.y >= fieldBox.y + fieldBox.height, 'the hint sits under the field, not over the text');
    await page.keyboard.press('Escape');
    await field.waitFor({ state: 'detached' });
    assert.equal(await hint.count(), 0);
    assert.equal(await page.locator('.annotation-editor__layer [data-kind="text"]').count(), 0);
  });

  test('mosaic, blur and solid covers are all reached from the mosaic options and previewed from the image itself', async () => {
    await mount({ answers: CLOSING });
    const stage = await page.locator('.annotation-editor__stage').boundingBox();
    const cover = async (option, at) => {
      await page.getByRole('button', { name: 'Mosaic', exact: true }).click();
      await page.getByRole('toolbar', { name: 'Tool options' }).getByRole('button', { name: option, exact: true }).click();
      await page.mouse.move(stage.x + at, stage.y + 30);
      await page.mouse.down();
      await page.mouse.move(stage.x + at + 60, stage.y + 120, { steps: 5 });
      await page.mouse.up();
    };
    await cover('Box', 20);
    await cover('Blur', 120);
    await cover('Redact', 220);
    const shown = await page.locator('.annotation-editor__layer [data-kind="redaction"]').count();
    assert.equal(shown, 3);
    // The mosaic and the blur show the image's own colour (a plain #3366cc
    // here), not the grey stand-ins; the solid cover its colour.
    const centres = await page.evaluate(async () => {
      const images = [...document.querySelectorAll('.annotation-editor__layer [data-kind="redaction"] image')];
      return Promise.all(
        images.map(async (el) => {
          const picture = new Image();
          picture.src = el.getAttribute('href');
          await picture.decode();
          const canvas = document.createElement('canvas');
          canvas.width = picture.width;
          canvas.height = picture.height;
          const context = canvas.getContext('2d');
          context.drawImage(picture, 0, 0);
          return [...context.getImageData(picture.width >> 1, picture.height >> 1, 1, 1).data.slice(0, 3)];
        }),
      );
    });
    assert.deepEqual(centres, [[0x33, 0x66, 0xcc], [0x33, 0x66, 0xcc]]);
    const solid = await page.locator('.annotation-editor__layer [data-kind="redaction"] rect[fill="#ff315f"]').count();
    assert.equal(solid, 1);
  });

  test('Copy while a text is being typed delivers the text too', async () => {
    await mount({ answers: CLOSING });
    await page.getByRole('button', { name: 'Text', exact: true }).click();
    const box = await page.locator('.annotation-editor__stage').boundingBox();
    await page.mouse.click(box.x + 60, box.y + 60);
    await page.getByRole('textbox', { name: 'Annotation text' }).waitFor();
    await page.keyboard.type('late words');
    await page.getByRole('button', { name: 'Copy', exact: true }).click();
    await until(async () => (await commands()).includes('close_capture_overlays'), 'completion');
    const [args] = await callsOf('complete_copied_session');
    assert.equal(JSON.parse(args.project.projectJson).document.annotations[0]?.text, 'late words');
  });

  test('choosing JPEG turns a transparent background into the original and stops offering it', async () => {
    await mount({ answers: CLOSING, props: { initialBackground: { kind: 'transparent', color: '#F5F7FAFF', secondaryColor: '#DCEBFFFF', angleDegrees: 135, padding: 'small', cornerRadius: 'none', shadow: false } } });
    await page.getByRole('button', { name: 'Export options' }).click();
    await page.getByRole('radio', { name: 'JPEG' }).click();
    await page.getByRole('button', { name: 'Background & shadow' }).click();
    const style = page.getByRole('combobox', { name: 'Style' });
    assert.equal(await style.inputValue(), 'original');
    const kinds = await style.locator('option').evaluateAll((options) => options.map((o) => o.value));
    assert.deepEqual(kinds, ['original', 'solid', 'gradient', 'blur']);
  });

  test('a chosen colour recolours the selection and is remembered for the next editor', async () => {
    await mount({ answers: CLOSING });
    await page.evaluate(() => localStorage.clear());
    await drawRectangle();
    await page.getByRole('button', { name: 'Quick color Blue' }).click();
    const strokes = () => page.locator('.annotation-editor__layer .annotation-shape__visible [stroke]').evaluateAll((els) => els.map((e) => e.getAttribute('stroke')));
    assert.deepEqual([...new Set(await strokes())], ['#22c7f2']);
    await mount({ answers: CLOSING });
    await drawRectangle();
    assert.deepEqual([...new Set(await strokes())], ['#22c7f2']);
  });
});

describe('flattened output', () => {
  test('a JPEG over a transparent background is white under the image', async () => {
    const pixel = await page.evaluate(async () => {
      const { flatten } = await import('/src/annotations/output/flatten.ts');
      const { newDocument } = await import('/src/annotations/model/document.ts');
      const source = document.createElement('canvas');
      source.width = 100;
      source.height = 100;
      const c = source.getContext('2d');
      c.fillStyle = '#ff0000';
      c.fillRect(0, 0, 100, 100);
      const image = { sessionId: 's', sourcePath: '/x.png', widthPixels: 100, heightPixels: 100, scaleFactor: 1, target: { kind: 'region', displayId: '1', rectPoints: { x: 0, y: 0, width: 100, height: 100 } } };
      const background = { kind: 'transparent', color: '#F5F7FAFF', secondaryColor: '#DCEBFFFF', angleDegrees: 135, padding: 'large', cornerRadius: 'none', shadow: false };
      const bytes = await flatten({ document: newDocument(image), sourceUrl: source.toDataURL(), format: 'jpeg', background });
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/jpeg' }));
      const out = document.createElement('canvas');
      out.width = bitmap.width;
      out.height = bitmap.height;
      const ctx = out.getContext('2d');
      ctx.drawImage(bitmap, 0, 0);
      return { size: [bitmap.width, bitmap.height], corner: Array.from(ctx.getImageData(0, 0, 1, 1).data), middle: Array.from(ctx.getImageData(62, 62, 1, 1).data) };
    });
    assert.deepEqual(pixel.size, [148, 148]);
    assert.ok(pixel.corner.slice(0, 3).every((v) => v >= 250), `corner ${pixel.corner}`);
    assert.ok(pixel.middle[0] > 230 && pixel.middle[1] < 30, `middle ${pixel.middle}`);
  });
});
