// The recording control window at its native size and the recording border,
// with the shell mocked. Screenshots go to VELMORA_SCREENSHOT_DIR for a person
// to look over.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startHarness } from './harness.mjs';

const TOKEN = '0f8fad5b-d9cb-469f-a165-70867728950e';
const SESSION = '6f1c2a57-3e0b-4d5f-9a1e-0c2b7d8e9f10';
const SHOTS = process.env.VELMORA_SCREENSHOT_DIR ?? path.join(tmpdir(), 'velmora-screenshots');

const snapshot = (over = {}) => ({
  sessionId: SESSION,
  revision: 1,
  phase: 'recording',
  activeDurationMs: 83_000,
  markers: [],
  rejectedRanges: [],
  settings: {},
  health: { screen: 'healthy', microphone: 'quiet', systemAudio: 'healthy', storage: 'low' },
  ...over,
});

let harness;
before(async () => {
  await mkdir(SHOTS, { recursive: true });
  harness = await startHarness();
});
after(async () => {
  await harness?.close();
});

async function openBar(status, { reducedMotion = 'no-preference' } = {}) {
  const page = await harness.openPage({
    search: '?view=recording-control',
    bootstrap: { schemaVersion: 1, token: TOKEN, theme: 'dark', language: 'en' },
    answers: {
      get_app_settings: { theme: 'dark', language: 'en' },
      recording_status: status,
      take_recording_cancel_request: null,
      interactive_window_ready: null,
    },
  });
  await page.emulateMedia({ reducedMotion });
  await page.setViewportSize({ width: 460, height: 96 });
  await page.waitForSelector('main.recording-bar');
  return page;
}

const shot = (page, name) => page.screenshot({ path: path.join(SHOTS, `recording-${name}.png`) });

function boxes(page, selectors) {
  return page.evaluate((selectors) => {
    const out = {};
    for (const [name, selector] of Object.entries(selectors)) {
      const element = document.querySelector(selector);
      if (!element) {
        out[name] = null;
        continue;
      }
      const { left, top, right, bottom, width } = element.getBoundingClientRect();
      out[name] = { left, top, right, bottom, width };
    }
    return out;
  }, selectors);
}

const inside = (inner, outer) =>
  inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5 && inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;

describe('recording control bar', () => {
  test('fits the 460 × 96 window with its status area, clock, dot and lines', async () => {
    const page = await openBar(snapshot({ error: null }));
    await page.evaluate(() => {
      // An error line as a failed command would leave it.
      window.__VELMORA_SHELL_MOCK__.reject('hide_recording_controls', { code: 'internal', message: 'A very long failure sentence that cannot fit on the one line the bar keeps for errors, so it is cut.', recoverable: true });
    });
    await page.click('button:has-text("Hide controls")');
    await page.waitForSelector('.recording-bar__error');
    await shot(page, 'bar');
    const b = await boxes(page, {
      bar: 'main.recording-bar',
      status: '.recording-bar__status',
      health: '.recording-bar__health',
      error: '.recording-bar__error',
      lastButton: '.recording-bar__actions button:last-of-type',
    });
    assert.deepEqual([b.bar.left, b.bar.top, b.bar.right, b.bar.bottom], [4, 4, 456, 92]);
    assert.ok(b.status.width >= 112, `status area ${b.status.width}`);
    for (const name of ['health', 'error', 'lastButton']) assert.ok(inside(b[name], b.bar), name);
    const look = await page.evaluate(() => {
      const style = (selector) => getComputedStyle(document.querySelector(selector));
      const bar = style('main.recording-bar');
      const time = style('.recording-bar__time');
      const dot = style('.recording-bar__dot');
      const error = style('.recording-bar__error');
      const health = style('.recording-bar__health');
      const errorElement = document.querySelector('.recording-bar__error');
      return {
        radius: bar.borderRadius,
        border: bar.borderTopWidth,
        select: bar.userSelect,
        time: [time.fontSize, time.fontVariantNumeric],
        dot: [dot.width, dot.height, dot.animationName, dot.animationDuration],
        error: [error.fontSize, error.whiteSpace, error.textOverflow, errorElement.scrollWidth > errorElement.clientWidth],
        health: [health.fontSize, health.gridColumnStart, health.gridColumnEnd],
        text: document.querySelector('.recording-bar__health').textContent,
      };
    });
    assert.deepEqual(look, {
      radius: '16px',
      border: '1px',
      select: 'none',
      time: ['15px', 'tabular-nums'],
      dot: ['8px', '8px', 'recording-bar-pulse', '1.6s'],
      error: ['10px', 'nowrap', 'ellipsis', true],
      health: ['11px', '1', '-1'],
      text: '✓Screen: Receiving!Mic: No sound detected✓System audio: ReceivingLow storage · stop soon',
    });
    await page.close();
  });

  test('an ended recording fits its recovery and close buttons with their words', async () => {
    const page = await openBar(snapshot({ phase: 'failed', health: null, error: { code: 'recordingStorageLow', message: 'x', recoverable: true } }));
    await shot(page, 'failed');
    const b = await boxes(page, {
      bar: 'main.recording-bar',
      recovery: '.recording-bar__button--recovery',
      close: '.recording-bar__button--close',
      error: '.recording-bar__error',
    });
    for (const name of ['recovery', 'close', 'error']) assert.ok(inside(b[name], b.bar), name);
    // Each button's content, label included, lies within the button, and the buttons within the bar's padding.
    const clipped = await page.evaluate(() => {
      const bar = document.querySelector('main.recording-bar');
      const limit = bar.getBoundingClientRect().right - parseFloat(getComputedStyle(bar).paddingRight);
      return Array.from(document.querySelectorAll('.recording-bar__actions button'), (button) => {
        const box = button.getBoundingClientRect();
        const label = button.querySelector('.recording-bar__label');
        const shownLabel = label.getBoundingClientRect().width > 1;
        return box.right > limit + 0.5 || (shownLabel && label.scrollWidth > label.clientWidth);
      });
    });
    assert.deepEqual(clipped, [false, false, false]);
    await page.close();
  });

  test('the dot stays still when reduced motion is asked for, and while paused', async () => {
    const page = await openBar(snapshot(), { reducedMotion: 'reduce' });
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.recording-bar__dot')).animationName), 'none');
    await page.close();
    const paused = await openBar(snapshot({ phase: 'paused' }));
    assert.equal(await paused.evaluate(() => getComputedStyle(document.querySelector('.recording-bar__dot')).animationName), 'none');
    await paused.close();
  });

  test('the creator actions panel covers the bar, keeps focus and closes on Escape', async () => {
    const page = await openBar(snapshot({ markers: [{ id: 'm', timestampMs: 64_000, kind: 'accepted' }] }));
    await page.click('.recording-bar__button--creator');
    await page.waitForSelector('.recording-bar__creator');
    await shot(page, 'creator-panel');
    const b = await boxes(page, { bar: 'main.recording-bar', panel: '.recording-bar__creator' });
    assert.ok(inside(b.panel, b.bar) && b.panel.width >= b.bar.width - 2, JSON.stringify(b));
    const layout = await page.evaluate(() => {
      const buttons = Array.from(document.querySelectorAll('.recording-bar__creator-actions button'));
      return {
        heading: document.querySelector('.recording-bar__creator h2').textContent,
        tops: new Set(buttons.map((button) => Math.round(button.getBoundingClientRect().top))).size,
        labels: buttons.map((button) => button.textContent),
        clipped: buttons.some((button) => button.scrollWidth > button.clientWidth),
      };
    });
    assert.deepEqual(layout, {
      heading: 'Retake starts at 01:04',
      tops: 1,
      labels: ['This segment is good', 'Retake this segment', 'Undo last retake'],
      clipped: false,
    });
    for (let i = 0; i < 6; i += 1) {
      await page.keyboard.press('Tab');
      assert.ok(await page.evaluate(() => document.querySelector('.recording-bar__creator').contains(document.activeElement)));
    }
    await page.keyboard.press('Escape');
    assert.equal(await page.$('.recording-bar__creator'), null);
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Recording actions');
    await page.close();
  });

  test('the cancel confirmation sits in the bar on one line and gives focus back', async () => {
    const page = await openBar(snapshot());
    await page.click('.recording-bar__button--cancel');
    await page.waitForSelector('[role=dialog]');
    await shot(page, 'cancel-dialog');
    const b = await boxes(page, { bar: 'main.recording-bar', dialog: '.confirm-dialog', message: '.confirm-dialog__message', actions: '.confirm-dialog__actions' });
    assert.ok(inside(b.dialog, b.bar), JSON.stringify(b));
    assert.ok(b.actions.left >= b.message.right - 0.5, 'the buttons follow the question on the same line');
    await page.click('.confirm-dialog__actions button:has-text("Cancel") >> nth=0');
    assert.equal(await page.$('[role=dialog]'), null);
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('recording-bar__button--cancel')), true);
    await page.close();
  });
});

describe('recording border', () => {
  test('draws the red ring over the dark one on a transparent, unscrolled page', async () => {
    const page = await harness.openPage({ search: '?view=recording-border', answers: { get_app_settings: { theme: 'dark', language: 'en' } } });
    await page.setViewportSize({ width: 320, height: 200 });
    const border = page.locator('main.recording-border');
    await border.waitFor({ state: 'attached' });
    await shot(page, 'border');
    const look = await page.evaluate(() => {
      const main = document.querySelector('main.recording-border');
      const style = getComputedStyle(main);
      const root = getComputedStyle(document.documentElement);
      const body = getComputedStyle(document.body);
      const { width, height } = main.getBoundingClientRect();
      return {
        label: main.getAttribute('aria-label'),
        hidden: main.getAttribute('aria-hidden'),
        size: [width, height],
        radius: style.borderRadius,
        shadow: style.boxShadow,
        backgrounds: [style.backgroundColor, body.backgroundColor, root.backgroundColor],
        overflow: [root.overflow, body.overflow],
        scheme: root.colorScheme,
      };
    });
    assert.deepEqual(look, {
      label: 'Active recording area',
      hidden: 'true',
      size: [320, 200],
      radius: '5px',
      shadow: 'rgba(255, 74, 94, 0.96) 0px 0px 0px 3px inset, rgba(19, 21, 29, 0.72) 0px 0px 0px 4px inset',
      backgrounds: ['rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)'],
      overflow: ['hidden', 'hidden'],
      scheme: 'dark',
    });
    await page.close();
  });
});
