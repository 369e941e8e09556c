import { readFileSync } from 'node:fs';
import path from 'node:path';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { installShellMock, type ShellMock } from '../../tests/support/shellMock.mjs';
import { englishMessages, frenchMessages, japaneseMessages, simplifiedChineseMessages, spanishMessages } from '../i18n/catalogs';
import type { AppSettings, DesktopCapabilities, GlobalShortcutBindings } from '../shared/types';
import type { LifecycleClient } from './lifecycleClient';
import SettingsApp, { type SettingsClientLike } from './SettingsApp';
import { SHORTCUT_ACTIONS, SHORTCUT_LINKS } from './settingsDocument';

const stored = {
  theme: 'dark',
  language: 'en',
  shortcuts: { capture: 'Control+Shift+A', stopRecording: 'Control+Shift+S' },
} as AppSettings;

function props() {
  const client: SettingsClientLike = {
    get: vi.fn(async () => stored),
    save: vi.fn(async (settings: AppSettings) => settings),
    onSectionRequested: vi.fn(async () => () => {}),
    chooseSaveDirectory: vi.fn(async () => null),
  };
  const lifecycleClient = {
    status: vi.fn(async () => Promise.reject(new Error('no lifecycle'))),
    onUpdateProgress: vi.fn(async () => () => {}),
    onCheckRequested: vi.fn(async () => () => {}),
  } as unknown as LifecycleClient;
  const diagnosticsClient = { summary: vi.fn(async () => Promise.reject('none')), chooseExportDestination: vi.fn(), export: vi.fn() };
  const windowController = { onCloseRequested: vi.fn(async () => () => {}), destroy: vi.fn(async () => {}) };
  return { client, lifecycleClient, diagnosticsClient, windowController };
}

const capabilities = (session: 'x11' | 'wayland', globalShortcuts: boolean): DesktopCapabilities => ({
  platform: 'linux',
  session,
  screenshot: session === 'x11',
  recording: session === 'x11',
  windowRecording: session === 'x11',
  microphone: true,
  systemAudio: true,
  camera: true,
  cursorCapture: session === 'x11',
  clickFeedback: session === 'x11',
  globalShortcuts,
});

let shell: ShellMock;
beforeEach(() => {
  shell = installShellMock(window);
  window.history.replaceState(null, '', '/index.html?view=settings&section=shortcuts');
});

async function showPage(answer: DesktopCapabilities | 'refused' | null) {
  if (answer === 'refused') shell.reject('desktop_capabilities', { code: 'internal', message: '', recoverable: true });
  else shell.answer('desktop_capabilities', answer);
  render(<SettingsApp {...props()} />);
  await screen.findByRole('textbox', { name: 'Capture screenshot shortcut' });
  // The capabilities arrive after the settings; let that answer land.
  await act(async () => {
    await new Promise((done) => setTimeout(done, 0));
  });
}

const row = (label: string) => screen.getByText(label, { selector: 'label' }).closest('.settings-shortcut') as HTMLElement;

const X11_DESCRIPTION = englishMessages['settings.shortcutsDescription'];
const COMMANDS_DESCRIPTION = englishMessages['settings.shortcutsCommandsDescription'];
const REASON = 'Shortcuts recorded here work only in an X11 session; they are kept for when you use one.';
const NO_COMMAND = 'This action has no command to bind yet.';

describe('the shortcut page in each session', () => {
  it.each([
    ['an X11 session', capabilities('x11', true)],
    ['unknown capabilities', null],
    ['a refused capabilities read', 'refused' as const],
  ])('%s: recorders work, no command lines', async (_name, answer) => {
    await showPage(answer);
    expect(screen.getByText(X11_DESCRIPTION)).toBeTruthy();
    expect(screen.queryByText(COMMANDS_DESCRIPTION)).toBeNull();
    expect(screen.queryByText(/^xdg-open /)).toBeNull();
    const field = screen.getByRole('textbox', { name: 'Capture screenshot shortcut' }) as HTMLInputElement;
    expect(field.disabled).toBe(false);
    expect(field.getAttribute('aria-describedby')).toBeNull();
    fireEvent.keyDown(field, { key: 'K', shiftKey: true, ctrlKey: true });
    expect(field.value).toBe('Control+Shift+K');
  });

  // Written out here rather than read from SHORTCUT_LINKS, so a link moved to
  // the wrong action fails.
  const expected: [string, string | null][] = [
    ['Capture screenshot', 'xdg-open velmora://capture/area'],
    ['Record screen', 'xdg-open velmora://record/area'],
    ['Pause or resume recording', null],
    ['Stop recording', null],
    ['Copy last capture', 'xdg-open velmora://history/latest/copy'],
    ['Quick history', null],
    ['Repeat last region', 'xdg-open velmora://capture/repeat'],
    ['Capture text', null],
  ];

  it('a Wayland session without global shortcuts: each action shows its command, the recorders are off with the reason', async () => {
    await showPage(capabilities('wayland', false));
    expect(screen.getByText(COMMANDS_DESCRIPTION)).toBeTruthy();
    expect(screen.queryByText(X11_DESCRIPTION)).toBeNull();
    const reason = screen.getByText(REASON);
    expect(SHORTCUT_ACTIONS.map(({ labelKey }) => englishMessages[labelKey])).toEqual(expected.map(([label]) => label));
    for (const [label, command] of expected) {
      const line = within(row(label));
      if (command) {
        expect(line.getByText(command, { selector: 'code' })).toBeTruthy();
        expect(line.getByRole('button', { name: `Copy command: ${label}` })).toBeTruthy();
      } else {
        expect(line.getByText(NO_COMMAND)).toBeTruthy();
      }
      const field = line.getByRole('textbox') as HTMLInputElement;
      expect(field.disabled).toBe(true);
      expect(field.getAttribute('aria-describedby')).toBe(reason.id);
    }
    // A stored chord stays visible and kept; its Clear is off for the same reason.
    const stop = within(row('Stop recording'));
    expect((stop.getByRole('textbox') as HTMLInputElement).value).toBe('Control+Shift+S');
    const clear = stop.getByRole('button', { name: 'Clear Stop recording shortcut' }) as HTMLButtonElement;
    expect(clear.disabled).toBe(true);
    expect(clear.getAttribute('aria-describedby')).toBe(reason.id);
  });

  it('copies a command whole and says so beside it', async () => {
    shell.hold('copy_automation_url');
    await showPage(capabilities('wayland', false));
    fireEvent.click(screen.getByRole('button', { name: 'Copy command: Repeat last region' }));
    expect(shell.invocations('copy_automation_url').map((c) => c.args)).toEqual([{ url: 'xdg-open velmora://capture/repeat' }]);
    await act(async () => shell.invocations('copy_automation_url')[0]!.resolve(null));
    expect(within(row('Repeat last region')).getByRole('status').textContent).toBe('Copied');
    expect(within(row('Capture screenshot')).queryByRole('status')).toBeNull();
  });
});

// A Wayland desktop whose portal keeps global shortcuts: the desktop's keys
// rule, and where it would not bind them the commands are the way left.
describe('the shortcut page with the desktop portal', () => {
  const PORTAL_DESCRIPTION = englishMessages['settings.shortcutsPortalDescription'];
  const RULES = englishMessages['settings.shortcutPortalRules'];
  const bound: GlobalShortcutBindings = { phase: 'bound', triggers: { capture: 'Ctrl+Shift+A', record: 'Logo+R' } };

  async function showPortal(bindings: GlobalShortcutBindings | 'refused' | 'held') {
    if (bindings === 'refused') shell.reject('global_shortcut_bindings', { code: 'internal', message: '', recoverable: true });
    else if (bindings === 'held') shell.hold('global_shortcut_bindings');
    else shell.answer('global_shortcut_bindings', bindings);
    await showPage(capabilities('wayland', false));
    await act(async () => {
      await new Promise((done) => setTimeout(done, 0));
    });
  }

  it('bound: each action shows the key the desktop gave it, changes belong to the desktop', async () => {
    await showPortal(bound);
    expect(screen.getByText(PORTAL_DESCRIPTION)).toBeTruthy();
    expect(screen.queryByText(COMMANDS_DESCRIPTION)).toBeNull();
    expect(screen.queryByText(/^xdg-open /)).toBeNull();
    const rules = screen.getByText(RULES);
    expect(within(row('Capture screenshot')).getByText('Desktop shortcut: Ctrl+Shift+A')).toBeTruthy();
    expect(within(row('Record screen')).getByText('Desktop shortcut: Logo+R')).toBeTruthy();
    for (const label of ['Stop recording', 'Capture text', 'Quick history'])
      expect(within(row(label)).getByText('No desktop shortcut')).toBeTruthy();
    // The configured chord was only a suggestion: shown, not recordable here.
    const field = within(row('Stop recording')).getByRole('textbox') as HTMLInputElement;
    expect(field.value).toBe('Control+Shift+S');
    expect(field.disabled).toBe(true);
    expect(field.getAttribute('aria-describedby')).toBe(rules.id);
  });

  it.each([
    ['cancelled', 'settings.shortcutsPortalCancelled'],
    ['refused', 'settings.shortcutsPortalRefused'],
  ] as const)('%s: the reason, and the commands to bind instead', async (phase, reason) => {
    await showPortal({ phase, triggers: {} });
    expect(screen.getByText(englishMessages[reason])).toBeTruthy();
    expect(screen.queryByText(PORTAL_DESCRIPTION)).toBeNull();
    expect(screen.getByText(REASON)).toBeTruthy();
    expect(within(row('Capture screenshot')).getByText('xdg-open velmora://capture/area', { selector: 'code' })).toBeTruthy();
    expect(screen.queryByText(/^Desktop shortcut: /)).toBeNull();
  });

  it.each([
    ['a desktop without the portal', { phase: 'absent', triggers: {} } as GlobalShortcutBindings],
    ['an unanswered read', 'held' as const],
    ['a refused read', 'refused' as const],
  ])('%s: the commands, as before', async (_name, bindings) => {
    await showPortal(bindings);
    expect(screen.getByText(COMMANDS_DESCRIPTION)).toBeTruthy();
    expect(screen.getByText(REASON)).toBeTruthy();
    expect(screen.queryByText(RULES)).toBeNull();
    expect(within(row('Capture screenshot')).getByText('xdg-open velmora://capture/area', { selector: 'code' })).toBeTruthy();
  });

  it('follows the desktop: asking, then bound, then a trigger changed in its settings', async () => {
    await showPortal({ phase: 'binding', triggers: {} });
    expect(screen.getByRole('status').textContent).toBe(englishMessages['settings.shortcutsPortalBinding']);
    expect(screen.getByText(RULES)).toBeTruthy();
    expect(screen.queryByText(/^xdg-open /)).toBeNull();
    expect(screen.queryByText('No desktop shortcut')).toBeNull();
    expect(shell.listenerCount('global-shortcuts-changed')).toBe(1);

    act(() => shell.emit('global-shortcuts-changed', bound));
    expect(screen.queryByRole('status')).toBeNull();
    expect(within(row('Capture screenshot')).getByText('Desktop shortcut: Ctrl+Shift+A')).toBeTruthy();

    act(() => shell.emit('global-shortcuts-changed', { phase: 'bound', triggers: { capture: 'Logo+Print' } }));
    expect(within(row('Capture screenshot')).getByText('Desktop shortcut: Logo+Print')).toBeTruthy();
    expect(within(row('Record screen')).getByText('No desktop shortcut')).toBeTruthy();
  });

  it('asks nothing of the portal where shortcuts are recorded here', async () => {
    await showPage(capabilities('x11', true));
    expect(shell.invocations('global_shortcut_bindings')).toEqual([]);
    expect(shell.listenerCount('global-shortcuts-changed')).toBe(0);
  });
});

// The launcher's actions are the commands the page lists, under the page's own
// labels in every language the catalogs hold.
describe('the desktop entry', () => {
  const entry = readFileSync(path.resolve(__dirname, '../../../app/desktop/com.velmora.desktop.desktop'), 'utf8');
  const groups = entry.split(/^(?=\[)/m);
  const main = groups.find((g) => g.startsWith('[Desktop Entry]'))!;
  const actionIds = /^Actions=(.*)$/m.exec(main)?.[1]?.split(';').filter(Boolean) ?? [];
  const actions = groups.filter((g) => g.startsWith('[Desktop Action '));
  const value = (group: string, key: string) => new RegExp(`^${key.replace(/[[\]]/g, '\\$&')}=(.*)$`, 'm').exec(group)?.[1];

  it('lists one action per command of the page, in the page order', () => {
    expect(actions.map((g) => /^\[Desktop Action ([^\]]+)\]/.exec(g)?.[1])).toEqual(actionIds);
    const pageLinks = SHORTCUT_ACTIONS.flatMap(({ action }) => SHORTCUT_LINKS[action] ?? []);
    expect(actions.map((g) => value(g, 'Exec'))).toEqual(pageLinks.map((link) => `velmora ${link}`));
  });

  it.each([
    ['Name', englishMessages],
    ['Name[es]', spanishMessages],
    ['Name[fr]', frenchMessages],
    ['Name[ja]', japaneseMessages],
    ['Name[zh_CN]', simplifiedChineseMessages],
  ])('names each action by the page label (%s)', (key, catalog) => {
    const labelled = SHORTCUT_ACTIONS.filter(({ action }) => SHORTCUT_LINKS[action]);
    expect(actions.map((g) => value(g, key))).toEqual(labelled.map(({ labelKey }) => catalog[labelKey]));
  });
});
