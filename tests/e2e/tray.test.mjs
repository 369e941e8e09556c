// The status-bar item on a desktop with a StatusNotifier host: the test's host
// on a private session bus (trayHost.mjs) sees the item register, reads its
// exported menu, and chooses Quit through it. Without a host the item is an
// XEmbed tray icon instead.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createInterface } from 'node:readline';

import { namedWindows, sleep, withDesktop } from './harness.mjs';
import { startTrayHost } from './trayHost.mjs';

// A session bus of its own: the harness's bus is private to its window manager.
function startBus(env) {
  return new Promise((done, fail) => {
    const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
      env,
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    bus.once('error', fail);
    createInterface({ input: bus.stdout }).once('line', (address) => done({ bus, address: address.trim() }));
  });
}

const exited = (child) =>
  new Promise((done) => (child.exitCode !== null || child.signalCode !== null ? done(child.exitCode) : child.once('exit', done)));

const bare = (label) => label.split('   ')[0];

test('the tray item registers with the host, exports its 18 entries, and Quit in it ends an idle application at once', async () => {
  await withDesktop(async (desktop) => {
    const { bus, address } = await startBus(desktop.env);
    const watcher = startTrayHost({ ...desktop.env, DBUS_SESSION_BUS_ADDRESS: address });
    try {
      assert.deepEqual(await watcher.next('owning its name'), { ready: true });
      desktop.env.DBUS_SESSION_BUS_ADDRESS = address;
      const app = desktop.start();

      const seen = await watcher.next('the item registered');
      assert.equal(seen.item.Id, 'velmora-tray');
      assert.equal(seen.item.Status, 'Active');
      const menu = seen.menu.filter((entry) => entry.visible);
      assert.deepEqual(
        menu.map((entry) => (entry.type === 'separator' ? '-' : bare(entry.label))),
        [
          'Capture Screenshot', 'Capture Text', 'Record Screen', '-',
          'Show Recording Controls', 'Pause Recording', 'Stop Recording', 'Cancel Recording…', '-',
          'History', 'Quick History', 'Recent Items', 'Hide All Pins', 'Restore All Pins', 'Settings…', '-',
          'Screen Recording Permission…', 'Quit Velmora',
        ],
      );
      const enabled = Object.fromEntries(menu.filter((e) => e.type !== 'separator').map((e) => [bare(e.label), e.enabled]));
      // Nothing records: the recording controls are off, everything else on.
      assert.equal(enabled['Stop Recording'], false);
      assert.equal(enabled['Show Recording Controls'], false);
      assert.equal(enabled['Capture Screenshot'], true);
      assert.equal(enabled['Quit Velmora'], true);
      assert.ok(menu.find((e) => e.label === 'Recent Items').submenu >= 1, 'Recent Items is a submenu');

      // Quit once start-up has settled: its pre-warmed capture overlay exists.
      for (let i = 0; i < 300 && !(await namedWindows(desktop.env)).some((w) => w.name === 'Velmora' && w.width === 1); i += 1) {
        await sleep(100);
      }
      // The host reads the menu as it is at the click: start-up may still replace it.
      assert.deepEqual(await watcher.click('Quit Velmora'), { clicked: 'Quit Velmora' });
      // An idle application has nothing to finish: it is gone at once, not
      // after the pools' grace for work that never ends.
      const clicked = Date.now();
      assert.equal(await exited(app), 0, app.stderrText);
      const quitting = Date.now() - clicked;
      assert.ok(quitting < 2000, `quitting an idle application took ${quitting} ms\n${app.stderrText.slice(-4000)}`);
      assert.doesNotMatch(app.stderrText, /exit-work-abandoned/);
    } finally {
      bus.kill('SIGTERM');
      await Promise.all([watcher.stop(), exited(bus)]);
    }
  });
});

// The application's windows that offer themselves for XEmbed docking.
async function xembedIcons(env) {
  const ids = [];
  for (const window of await namedWindows(env)) {
    const props = spawnSync('xprop', ['-id', window.id, '_XEMBED_INFO', 'WM_CLASS'], { env, encoding: 'utf8' }).stdout;
    if (props.includes('_XEMBED_INFO(') && props.includes('"velmora"')) ids.push(window.id);
  }
  return ids;
}

test('without a StatusNotifier host the tray is an XEmbed icon and the application keeps running', async () => {
  await withDesktop(async (desktop) => {
    const app = desktop.start();
    let icons = [];
    for (let i = 0; i < 300 && icons.length === 0; i += 1) {
      icons = await xembedIcons(desktop.env);
      if (icons.length === 0) await sleep(100);
    }
    assert.equal(icons.length, 1);
    await sleep(1000);
    assert.equal(app.exitCode, null, app.stderrText);
    await desktop.stop(app);
  });
});
