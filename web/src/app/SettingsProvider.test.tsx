import { act, render, screen } from '@testing-library/react';
import { useContext } from 'react';
import { installShellMock, type ShellMock } from '../../tests/support/shellMock.mjs';
import { useI18n } from '../i18n';
import { SettingsReadyContext } from '../shared/window';
import { SettingsProvider } from './SettingsProvider';

function Probe() {
  const ready = useContext(SettingsReadyContext);
  const { language, t } = useI18n();
  return <p data-testid="probe">{`${ready ? 'ready' : 'booting'} ${language} ${t('common.cancel')}`}</p>;
}

const probe = () => screen.getByTestId('probe').textContent;
const root = document.documentElement;

let shell: ShellMock;
beforeEach(() => {
  shell = installShellMock(window);
  root.setAttribute('data-theme', 'system');
  root.setAttribute('lang', 'en');
});

async function settle() {
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

describe('SettingsProvider', () => {
  it('applies the loaded theme and language, then marks the settings ready', async () => {
    shell.answer('get_app_settings', { theme: 'light', language: 'fr' });
    render(
      <SettingsProvider bootstrapLanguage="system">
        <Probe />
      </SettingsProvider>,
    );
    expect(probe()).toBe('booting en Cancel');
    await vi.waitFor(() => expect(probe()).toBe('ready fr Annuler'));
    expect([root.getAttribute('data-theme'), root.getAttribute('lang')]).toEqual(['light', 'fr']);
  });

  it('keeps the bootstrap appearance when the settings cannot be read, and retries on the next update', async () => {
    shell.reject('get_app_settings', { code: 'internal', message: 'Velmora could not update its local settings.', recoverable: true });
    render(
      <SettingsProvider bootstrapLanguage="es">
        <Probe />
      </SettingsProvider>,
    );
    await vi.waitFor(() => expect(probe()).toBe('ready es Cancelar'));
    expect([root.getAttribute('data-theme'), root.getAttribute('lang')]).toEqual(['system', 'en']);

    shell.answer('get_app_settings', { theme: 'dark', language: 'en' });
    act(() => shell.emit('settings-updated'));
    await vi.waitFor(() => expect(probe()).toBe('ready en Cancel'));
    expect(root.getAttribute('data-theme')).toBe('dark');
    expect(shell.invocations('get_app_settings')).toHaveLength(2);
  });

  it('lets only the newest load apply when an older answer arrives late', async () => {
    shell.hold('get_app_settings');
    render(
      <SettingsProvider bootstrapLanguage="system">
        <Probe />
      </SettingsProvider>,
    );
    await vi.waitFor(() => expect(shell.listenerCount('settings-updated')).toBe(1));
    act(() => shell.emit('settings-updated'));
    const [first, second] = shell.invocations('get_app_settings');
    second!.resolve({ theme: 'dark', language: 'ja' });
    await vi.waitFor(() => expect(root.getAttribute('lang')).toBe('ja'));
    first!.resolve({ theme: 'light', language: 'fr' });
    await settle();
    expect(probe()).toBe('ready ja キャンセル');
    expect([root.getAttribute('data-theme'), root.getAttribute('lang')]).toEqual(['dark', 'ja']);
  });

  it('removes a subscription that completes after it has gone', async () => {
    shell.hold('get_app_settings');
    const { unmount } = render(
      <SettingsProvider bootstrapLanguage="system">
        <Probe />
      </SettingsProvider>,
    );
    unmount();
    await vi.waitFor(() => expect(shell.invocations('shell|unlisten')).toHaveLength(1));
    expect(shell.listenerCount('settings-updated')).toBe(0);
  });

  it('drops its subscription on unmount and ignores answers that arrive after it', async () => {
    shell.hold('get_app_settings');
    const { unmount } = render(
      <SettingsProvider bootstrapLanguage="system">
        <Probe />
      </SettingsProvider>,
    );
    await vi.waitFor(() => expect(shell.listenerCount('settings-updated')).toBe(1));
    unmount();
    await vi.waitFor(() => expect(shell.listenerCount('settings-updated')).toBe(0));
    shell.invocations('get_app_settings')[0]!.resolve({ theme: 'light', language: 'fr' });
    await settle();
    expect(root.getAttribute('data-theme')).toBe('system');
  });
});
