import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { installShellMock, type ShellMock } from '../../tests/support/shellMock.mjs';
import type { AppSettings } from '../shared/types';
import type { LifecycleClient, LifecycleStatus } from './lifecycleClient';
import { RecordingAppearanceOptions } from './RecordingAppearanceOptions';
import SettingsApp, { type SettingsClientLike } from './SettingsApp';
import { PLACEHOLDER_STATUS } from './updateStatus';

const stored = {
  theme: 'dark',
  language: 'en',
  screenshotFormat: 'png',
  fileNamePattern: 'velmora-{yyyy}{MM}{dd}',
  shortcuts: { capture: 'Control+Shift+A' },
  defaultSaveDirectory: null,
  launchAtLogin: false,
  automaticallyCheckForUpdates: false,
} as AppSettings;

function clients(change: Partial<SettingsClientLike> = {}, status: LifecycleStatus | null = null) {
  const client: SettingsClientLike = {
    get: vi.fn(async () => stored),
    save: vi.fn(async (settings: AppSettings) => settings),
    onSectionRequested: vi.fn(async () => () => {}),
    chooseSaveDirectory: vi.fn(async () => '/home/me/Shots'),
    ...change,
  };
  const lifecycleClient = {
    status: vi.fn(async () => (status ? status : Promise.reject(new Error('no lifecycle')))),
    checkForUpdates: vi.fn(),
    installUpdate: vi.fn(),
    setLaunchAtLogin: vi.fn(),
    onUpdateProgress: vi.fn(async () => () => {}),
    onCheckRequested: vi.fn(async () => () => {}),
  } as unknown as LifecycleClient;
  const diagnosticsClient = { summary: vi.fn(async () => Promise.reject('none')), chooseExportDestination: vi.fn(), export: vi.fn() };
  const windowController = { onCloseRequested: vi.fn(async () => () => {}), destroy: vi.fn(async () => {}) };
  return { client, lifecycleClient, diagnosticsClient, windowController, now: () => new Date(2025, 0, 2, 3, 4, 5) };
}

let shell: ShellMock;
beforeEach(() => {
  shell = installShellMock(window);
  window.history.replaceState(null, '', '/index.html?view=settings&section=storage');
});

describe('SettingsApp', () => {
  it('shows a load failure with Retry, and loads on Retry', async () => {
    const get = vi.fn().mockRejectedValueOnce({ code: 'internal', message: 'x', recoverable: true }).mockResolvedValue(stored);
    render(<SettingsApp {...clients({ get })} />);
    expect((await screen.findByRole('alert')).textContent).toBe('Settings could not be loaded.');
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText('velmora-20250102.png')).toBeTruthy();
  });

  it('takes the login item from the system without making the window dirty', async () => {
    window.history.replaceState(null, '', '/index.html?view=settings&section=behavior');
    render(<SettingsApp {...clients({}, { ...PLACEHOLDER_STATUS, launchAtLogin: true })} />);
    const toggle = await screen.findByRole('switch', { name: 'Launch Velmora at login' });
    expect(toggle.getAttribute('aria-checked')).toBe('true');
    expect(screen.queryByRole('button', { name: 'Save' })).toBeNull();
  });

  it('a chosen folder becomes the save location, the next chooser opens in it; Ask every time clears it', async () => {
    const props = clients();
    render(<SettingsApp {...props} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Choose save directory' }));
    expect(await screen.findByText('/home/me/Shots')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Choose save directory' }));
    await waitFor(() => expect(vi.mocked(props.client.chooseSaveDirectory).mock.calls).toEqual([[null], ['/home/me/Shots']]));
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('Settings saved.');
    expect(vi.mocked(props.client.save).mock.calls[0]?.[0]).toMatchObject({ defaultSaveDirectory: '/home/me/Shots' });
    // A folder chosen after a save is an unsaved change: "Settings saved." goes.
    vi.mocked(props.client.chooseSaveDirectory).mockResolvedValueOnce('/home/me/Later');
    fireEvent.click(screen.getByRole('button', { name: 'Choose save directory' }));
    expect(await screen.findByText('/home/me/Later')).toBeTruthy();
    expect(screen.queryByText('Settings saved.')).toBeNull();
    fireEvent.click(screen.getByRole('radio', { name: /Ask every time/ }));
    expect(screen.queryByText('/home/me/Later')).toBeNull();
  });

  it('a failed folder choice shows its fallback text', async () => {
    render(<SettingsApp {...clients({ chooseSaveDirectory: vi.fn().mockRejectedValue('nope') })} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Choose save directory' }));
    expect((await screen.findByRole('alert')).textContent).toBe('The directory could not be selected.');
  });

  it('copies one automation link at a time', async () => {
    window.history.replaceState(null, '', '/index.html?view=settings&section=shortcuts');
    shell.hold('copy_automation_url');
    render(<SettingsApp {...clients()} />);
    const copy = await screen.findByRole('button', { name: 'Copy URL: Record screen' });
    fireEvent.click(copy);
    fireEvent.click(copy);
    expect(screen.getByRole('status').textContent).toBe('Working…');
    expect(shell.invocations('copy_automation_url').map((c) => c.args)).toEqual([{ url: 'velmora://record/area' }]);
    await act(async () => shell.invocations('copy_automation_url')[0]!.reject({ code: 'internal', message: '', recoverable: true }));
    expect((await screen.findByRole('alert')).textContent).toBe('The file action failed. Please try again.');
  });
});

describe('shortcut fields', () => {
  it('record the logo key from its own press, since WebKitGTK sets no meta flag while it is held', async () => {
    window.history.replaceState(null, '', '/index.html?view=settings&section=shortcuts');
    render(<SettingsApp {...clients()} />);
    const field = (await screen.findAllByRole('textbox'))[0]!;
    fireEvent.keyDown(field, { key: 'Super', code: 'OSLeft' });
    fireEvent.keyDown(field, { key: 'Shift', shiftKey: true });
    fireEvent.keyDown(field, { key: 'Y', shiftKey: true });
    expect((field as HTMLInputElement).value).toBe('Super+Shift+Y');
    fireEvent.keyUp(field, { key: 'Super', code: 'OSLeft' });
    fireEvent.keyDown(field, { key: 'K', shiftKey: true, ctrlKey: true });
    expect((field as HTMLInputElement).value).toBe('Control+Shift+K');
  });
});

describe('RecordingAppearanceOptions', () => {
  it('writes the whole object, and the system cursor replaces the size choice', () => {
    const onChange = vi.fn();
    const { rerender } = render(<RecordingAppearanceOptions value={null} showsCursor camera onChange={onChange} />);
    fireEvent.change(screen.getByLabelText('Cursor size'), { target: { value: '150' } });
    expect(onChange).toHaveBeenLastCalledWith({ cursorStyle: 'light', cursorScale: 150, cameraBorder: true });
    fireEvent.click(screen.getByLabelText('Camera border'));
    expect(onChange).toHaveBeenLastCalledWith({ cursorStyle: 'light', cursorScale: 100, cameraBorder: false });

    rerender(<RecordingAppearanceOptions value={{ cursorStyle: 'system', cursorScale: 200, cameraBorder: true }} showsCursor camera={false} onChange={onChange} />);
    expect(screen.queryByLabelText('Cursor size')).toBeNull();
    expect(screen.queryByLabelText('Camera border')).toBeNull();
    expect(screen.getByText('The system cursor is recorded into the source and cannot be restyled later.')).toBeTruthy();

    rerender(<RecordingAppearanceOptions value={null} showsCursor={false} camera={false} onChange={onChange} />);
    expect(within(document.body).queryByLabelText('Cursor style')).toBeNull();
  });
});
