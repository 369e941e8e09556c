// The settings window at its native size with the shell mocked: navigation,
// shortcut recording, presets, saving and closing, and the About page.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startHarness } from './harness.mjs';

const TOKEN = '7c9e6679-7425-40de-944b-e07fc1f90ae7';

const document = {
  schemaVersion: 1,
  screenshotFormat: 'png',
  screenshotCompletionAction: 'copy',
  dimensionUnit: 'pixels',
  dragSelectionMode: 'pointer',
  videoFormat: 'mp4',
  defaultSaveDirectory: null,
  fileNamePattern: 'velmora-{yyyy}{MM}{dd}-{HH}{mm}{ss}',
  shortcuts: {
    capture: 'Control+Shift+A',
    captureText: null,
    record: 'Control+Shift+R',
    pauseResumeRecording: 'Control+Shift+P',
    stopRecording: 'Control+Shift+S',
    copyLastCapture: 'Control+Shift+C',
    openHistory: 'Control+Shift+H',
    repeatLastRegion: 'Control+Shift+G',
  },
  capturePresets: [],
  screenshotBackground: { kind: 'original', color: '#F5F7FAFF', secondaryColor: '#DCEBFFFF', angleDegrees: 135, padding: 'none', cornerRadius: 'none', shadow: false },
  recording: { frameRate: 30, quality: 'high', codec: 'h264', microphone: false, systemAudio: true, camera: false, showsCursor: true, countdownSeconds: 3 },
  recordingPresets: [],
  activeRecordingPresetId: null,
  completionBehavior: 'editor',
  retentionDays: 30,
  launchAtLogin: false,
  automaticallyCheckForUpdates: false,
  language: 'en',
  theme: 'dark',
};

const lifecycle = (change = {}) => ({
  currentVersion: '1.4.0',
  launchAtLogin: false,
  channelAvailable: true,
  updatePhase: 'idle',
  lastCheckedAtMs: null,
  updateVersion: null,
  notes: null,
  progressPercent: null,
  errorMessage: null,
  ...change,
});

const answers = (change = {}) => ({
  get_app_settings: document,
  lifecycle_status: lifecycle(),
  diagnostic_summary: { schemaVersion: 1, eventCapacity: 512, eventCount: 12, operations: [{}, {}, {}] },
  interactive_window_ready: null,
  ...change,
});

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.close();
});

async function open(search = '', change = {}) {
  const page = await harness.openPage({
    search: `?view=settings${search}`,
    bootstrap: { schemaVersion: 1, token: TOKEN, theme: 'dark', language: 'en' },
    answers: answers(change),
  });
  await page.setViewportSize({ width: 760, height: 700 });
  await page.evaluate(() => window.__VELMORA_SHELL_MOCK__.handle('save_app_settings', (args) => args.settings));
  await page.getByRole('tablist', { name: 'Settings categories' }).waitFor();
  return page;
}

const invocations = (page, name) => page.evaluate((n) => window.__VELMORA_SHELL_MOCK__.invocations(n).map((c) => c.args), name);
const selectedTab = (page) => page.locator('[role=tab][aria-selected=true]').getAttribute('id');
const requestClose = (page) => page.evaluate(() => window.__VELMORA_SHELL_MOCK__.emit('window-close-requested'));
const destroyed = async (page) => (await invocations(page, 'plugin:window|destroy')).length;

describe('navigation', () => {
  for (const [section, tab] of [
    ['appearance', 'settings-tab-behavior'],
    ['other', 'settings-tab-shortcuts'],
    ['nonsense', 'settings-tab-screenshot'],
    ['diagnostics', 'settings-tab-about'],
  ]) {
    test(`section ${section} selects ${tab}`, async () => {
      const page = await open(`&section=${section}`);
      assert.equal(await selectedTab(page), tab);
      assert.equal(await page.locator('[role=tabpanel]').getAttribute('id'), tab.replace('tab', 'panel'));
      await page.close();
    });
  }

  test('section updates puts the Updates card at the top of the content column', async () => {
    const page = await open('&section=updates');
    await page.getByText('Version 1.4.0').waitFor();
    const offset = await page.evaluate(() => {
      const content = document.querySelector('.settings-content').getBoundingClientRect().top;
      return document.querySelector('[data-settings-destination=updates]').getBoundingClientRect().top - content;
    });
    assert.ok(Math.abs(offset) <= 1, `offset ${offset}`);
    await page.close();
  });

  test('arrow, Home and End keys move along the tab list and wrap', async () => {
    const page = await open('&section=behavior');
    await page.locator('#settings-tab-behavior').focus();
    const steps = [];
    for (const key of ['ArrowDown', 'ArrowRight', 'ArrowUp', 'End', 'ArrowDown', 'ArrowLeft', 'Home']) {
      await page.keyboard.press(key);
      steps.push(await page.evaluate(() => document.activeElement?.id));
    }
    assert.deepEqual(steps, [
      'settings-tab-screenshot',
      'settings-tab-recording',
      'settings-tab-screenshot',
      'settings-tab-about',
      'settings-tab-behavior',
      'settings-tab-about',
      'settings-tab-behavior',
    ]);
    assert.equal(await selectedTab(page), 'settings-tab-behavior');
    await page.close();
  });

  test('a requested section event is followed for diagnostics and ignored for recording', async () => {
    const page = await open();
    await page.evaluate(() => window.__VELMORA_SHELL_MOCK__.emit('settings-section-requested', 'recording'));
    await page.evaluate(() => window.__VELMORA_SHELL_MOCK__.emit('settings-section-requested', 'diagnostics'));
    await page.waitForFunction(() => document.querySelector('[role=tab][aria-selected=true]')?.id === 'settings-tab-about');
    await page.close();
  });
});

describe('editing', () => {
  test('a color mode applies at once; Discard puts the saved one back', async () => {
    const page = await open('&section=behavior');
    await page.getByLabel('Color mode').selectOption('light');
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
    await page.getByRole('button', { name: 'Discard' }).click();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    assert.equal(await page.getByRole('button', { name: 'Save' }).count(), 0);
    await page.close();
  });

  test('a recorded chord is stored, a duplicate blocks Save, and Save sends the working copy', async () => {
    const page = await open('&section=shortcuts');
    const capture = page.locator('#shortcut-capture');
    await capture.focus();
    for (const key of ['Shift', 'k', 'Shift+Digit4']) await page.keyboard.press(key);
    assert.equal(await capture.inputValue(), 'Control+Shift+A');
    await page.keyboard.press('Control+Shift+K');
    assert.equal(await capture.inputValue(), 'Control+Shift+K');

    await page.locator('#shortcut-record').focus();
    await page.keyboard.press('Control+Shift+K');
    await page.getByRole('alert').filter({ hasText: 'Shortcut “Control+Shift+K” is already assigned to another action.' }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Save', exact: true }).isDisabled(), true);

    await page.getByRole('button', { name: 'Clear Record screen shortcut' }).click();
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByRole('status').filter({ hasText: 'Settings saved.' }).waitFor();
    const [saved] = await invocations(page, 'save_app_settings');
    assert.equal(saved.settings.shortcuts.capture, 'Control+Shift+K');
    assert.equal(saved.settings.shortcuts.record, null);
    await page.close();
  });

  test('a save refused for an unavailable shortcut keeps the working copy', async () => {
    const page = await open('&section=storage');
    await page.evaluate(() =>
      window.__VELMORA_SHELL_MOCK__.reject('save_app_settings', { code: 'shortcutUnavailable', message: 'x', recoverable: true }),
    );
    await page.getByLabel('File name pattern').fill('shot-{counter}');
    await page.getByText('shot-1.png').waitFor();
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByText('One or more shortcuts are unavailable. Your previous shortcuts are still active.').waitFor();
    assert.equal(await page.getByLabel('File name pattern').inputValue(), 'shot-{counter}');
    await page.close();
  });

  test('presets: add, follow the frame rate while active, stop at 16', async () => {
    const page = await open('&section=recording');
    const add = page.getByRole('button', { name: 'Add recording preset' });
    await add.click();
    await page.getByRole('group', { name: 'Recording preset 1' }).getByText('30 FPS · microphone off · camera off').waitFor();
    await page.getByLabel('Recording frame rate').selectOption('60');
    await page.getByRole('group', { name: 'Recording preset 1' }).getByText('60 FPS · microphone off · camera off').waitFor();
    for (let i = 2; i <= 16; i += 1) await add.click();
    assert.equal(await add.isDisabled(), true);
    await page.getByLabel('Name for recording preset 2').fill(' leading');
    await page.getByText('Every recording preset needs a unique ID and a name without leading or trailing spaces.').waitFor();
    await page.getByRole('button', { name: 'Remove recording preset  leading' }).click();
    assert.equal(await page.getByRole('group', { name: /^Recording preset \d+$/ }).count(), 15);
    await page.close();
  });

  test('JPEG turns a transparent background back into the original image', async () => {
    const page = await open('', { get_app_settings: { ...document, screenshotBackground: { ...document.screenshotBackground, kind: 'transparent' } } });
    await page.getByLabel('Screenshot format').selectOption('jpeg');
    assert.equal(await page.getByLabel('Style').inputValue(), 'original');
    assert.equal(await page.getByLabel('Style').locator('option[value=transparent]').count(), 0);
    await page.close();
  });
});

describe('closing', () => {
  test('a clean window reports ready once loaded and closes at once', async () => {
    const page = await open();
    await page.waitForFunction(() => window.__VELMORA_SHELL_MOCK__.invocations('interactive_window_ready').length > 0);
    assert.equal((await invocations(page, 'interactive_window_ready'))[0].token, TOKEN);
    await requestClose(page);
    await page.waitForFunction(() => window.__VELMORA_SHELL_MOCK__.invocations('plugin:window|destroy').length === 1);
    await page.close();
  });

  test('with changes the dialog asks; Don\'t Save destroys without saving', async () => {
    const page = await open('&section=behavior');
    await page.getByLabel('Color mode').selectOption('light');
    await requestClose(page);
    const dialog = page.getByRole('dialog', { name: 'Save changes before closing?' });
    await dialog.waitFor();
    assert.equal(await destroyed(page), 0);
    await dialog.getByRole('button', { name: "Don't Save" }).click();
    await page.waitForFunction(() => window.__VELMORA_SHELL_MOCK__.invocations('plugin:window|destroy').length === 1);
    assert.equal((await invocations(page, 'save_app_settings')).length, 0);
    await page.close();
  });

  test('the dialog\'s Save stays open with the refusal text', async () => {
    const page = await open('&section=behavior');
    await page.evaluate(() =>
      window.__VELMORA_SHELL_MOCK__.reject('save_app_settings', { code: 'shortcutUnavailable', message: 'x', recoverable: true }),
    );
    await page.getByLabel('Color mode').selectOption('light');
    await requestClose(page);
    const dialog = page.getByRole('dialog', { name: 'Save changes before closing?' });
    await dialog.getByRole('button', { name: 'Save', exact: true }).click();
    await dialog.getByText('One or more shortcuts are unavailable. Your previous shortcuts are still active.').waitFor();
    assert.equal(await destroyed(page), 0);
    await page.close();
  });

  test('a close during a save waits for it, then closes the now clean window', async () => {
    const page = await open('&section=behavior');
    await page.evaluate(() => window.__VELMORA_SHELL_MOCK__.hold('save_app_settings'));
    await page.getByLabel('Color mode').selectOption('light');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.waitForFunction(() => window.__VELMORA_SHELL_MOCK__.invocations('save_app_settings').length === 1);
    await requestClose(page);
    assert.equal(await page.getByRole('dialog').count(), 0);
    assert.equal(await destroyed(page), 0);
    await page.evaluate(() => {
      const call = window.__VELMORA_SHELL_MOCK__.invocations('save_app_settings')[0];
      call.resolve(call.args.settings);
    });
    await page.waitForFunction(() => window.__VELMORA_SHELL_MOCK__.invocations('plugin:window|destroy').length === 1);
    await page.close();
  });
});

describe('About & support', () => {
  test('a channel-less build shows no Check button', async () => {
    const page = await open('&section=updates', { lifecycle_status: lifecycle({ channelAvailable: false, updatePhase: 'disabled' }) });
    await page.getByText('Signed update channel is not configured.').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Check for updates' }).count(), 0);
    assert.equal(await page.getByRole('switch', { name: 'Automatically check for updates' }).isEnabled(), true);
    await page.close();
  });

  test('check=1 after the start-up check found nothing new sends no check', async () => {
    const page = await open('&section=updates&check=1', { lifecycle_status: lifecycle({ updatePhase: 'upToDate', lastCheckedAtMs: Date.UTC(2026, 0, 1) }) });
    await page.getByText('Velmora is up to date.').waitFor();
    await page.getByText(/^Last checked /).waitFor();
    assert.equal((await invocations(page, 'check_for_updates')).length, 0);
    await page.close();
  });

  test('check=1 on a channel never checked checks once; the event checks again', async () => {
    const page = await open('&section=updates&check=1', { check_for_updates: lifecycle({ updatePhase: 'available', updateVersion: '2.0.0', lastCheckedAtMs: 1 }) });
    await page.getByText('Version 2.0.0 is available.').waitFor();
    assert.equal((await invocations(page, 'check_for_updates')).length, 1);
    await page.evaluate(() => window.__VELMORA_SHELL_MOCK__.emit('settings-update-requested'));
    await page.waitForFunction(() => window.__VELMORA_SHELL_MOCK__.invocations('check_for_updates').length === 2);
    await page.close();
  });

  test('a refused installation shows the failure and Retry; progress is clamped', async () => {
    const page = await open('&section=updates', {
      lifecycle_status: lifecycle({ updatePhase: 'available', updateVersion: '2.0.0' }),
    });
    await page.evaluate(() => window.__VELMORA_SHELL_MOCK__.hold('install_update'));
    await page.getByRole('button', { name: 'Install and restart' }).click();
    await page.getByText('Downloading and verifying the signed update…').waitFor();
    const bar = page.getByRole('progressbar', { name: 'Update progress' });
    assert.equal(await bar.getAttribute('value'), '0');
    await page.evaluate(() => window.__VELMORA_SHELL_MOCK__.emit('lifecycle-update-progress', { updatePhase: 'downloading', progressPercent: 250 }));
    await page.waitForFunction(() => document.querySelector('progress')?.value === 100);
    const [install] = await invocations(page, 'install_update');
    assert.deepEqual(install, { confirmed: true });
    await page.evaluate(() => {
      const call = window.__VELMORA_SHELL_MOCK__.invocations('install_update')[0];
      call.reject({ code: 'updateUnavailable', message: 'A recording is running.', recoverable: true });
    });
    await page.getByText('Update installation failed.').waitFor();
    await page.getByRole('button', { name: 'Retry' }).waitFor();
    await page.close();
  });

  test('diagnostics export suggests a dated name and reports success', async () => {
    const page = await open('&section=diagnostics', { 'plugin:dialog|save': '/tmp/out.json', export_diagnostics: null });
    await page.getByText('12 metric samples across 3 operations.').waitFor();
    await page.getByRole('button', { name: 'Export diagnostics' }).click();
    await page.getByRole('status').filter({ hasText: 'Diagnostics exported.' }).waitFor();
    const [dialog] = await invocations(page, 'plugin:dialog|save');
    assert.match(dialog.defaultPath, /^velmora-diagnostics-\d{8}-\d{6}\.json$/);
    assert.deepEqual(await invocations(page, 'export_diagnostics'), [{ destination: '/tmp/out.json' }]);
    await page.close();
  });

  test('a failed feedback request names the support address', async () => {
    const page = await open('&section=updates', {});
    await page.evaluate(() => window.__VELMORA_SHELL_MOCK__.reject('open_feedback_email', 'not available'));
    await page.getByRole('button', { name: 'Email feedback' }).click();
    await page.getByRole('alert').filter({ hasText: /^Could not open your email app\. Try again or email .+@.+ directly\.$/ }).waitFor();
    await page.close();
  });
});
