import { act, render, screen } from '@testing-library/react';
import { installShellMock, type ShellMock } from '../../tests/support/shellMock.mjs';
import { englishMessages } from '../i18n/catalogs';
import type { SessionKind } from '../shared/types';
import { RecordingPage } from './RecordingPage';
import type { SettingsDocument } from './settingsDocument';

let shell: ShellMock;
beforeEach(() => {
  shell = installShellMock(window);
});

const REASON = englishMessages['recording.waylandNoPresses'];
const stored = { recording: { showMouseClicks: true, recordKeyboardShortcuts: true, showsCursor: true } } as unknown as SettingsDocument;

async function showPage(session: SessionKind | null) {
  shell.answer('desktop_capabilities', session ? { platform: 'linux', session } : null);
  render(<RecordingPage settings={stored} edit={vi.fn()} />);
  await act(async () => {
    await new Promise((done) => setTimeout(done, 0));
  });
}

const toggle = (name: string) => screen.getByRole('switch', { name }) as HTMLButtonElement;

describe('the recording settings page in each session', () => {
  it('a Wayland session: the switches that need clicks or keys are off and disabled with the reason', async () => {
    await showPage('wayland');
    const reasons = screen.getAllByText(REASON);
    expect(reasons).toHaveLength(2);
    for (const [name, reason] of [['Show mouse clicks', reasons[0]], ['Record shortcut badges', reasons[1]]] as const) {
      expect(toggle(name).disabled).toBe(true);
      expect(toggle(name).getAttribute('aria-checked')).toBe('false');
      expect(toggle(name).getAttribute('aria-describedby')).toBe(reason!.id);
    }
    // The pointer still comes from the desktop's screen sharing.
    expect(toggle('Show cursor').disabled).toBe(false);
  });

  it.each<[string, SessionKind | null]>([
    ['an X11 session', 'x11'],
    ['unknown capabilities', null],
  ])('%s: every switch works and keeps its stored value', async (_name, session) => {
    await showPage(session);
    expect(screen.queryByText(REASON)).toBeNull();
    for (const name of ['Show mouse clicks', 'Record shortcut badges']) {
      expect(toggle(name).disabled).toBe(false);
      expect(toggle(name).getAttribute('aria-checked')).toBe('true');
    }
  });
});
