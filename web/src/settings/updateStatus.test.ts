// @vitest-environment jsdom
import { translate } from '../i18n';
import type { LifecycleStatus } from './lifecycleClient';
import { lifecycleClient } from './lifecycleClient';
import {
  PLACEHOLDER_STATUS,
  diagnosticsFileName,
  installing,
  shouldCheckAutomatically,
  statusLine,
  updateButtons,
  withProgress,
} from './updateStatus';
import { installShellMock } from '../../tests/support/shellMock.mjs';

const status = (change: Partial<LifecycleStatus>): LifecycleStatus => ({
  ...PLACEHOLDER_STATUS,
  currentVersion: '1.2.0',
  channelAvailable: true,
  updatePhase: 'idle',
  ...change,
});

const lineText = (s: LifecycleStatus) => {
  const line = statusLine(s);
  return 'text' in line ? line.text : translate('en', line.key, line.values);
};
const buttonsText = (s: LifecycleStatus, running = false) => {
  const { check, primary } = updateButtons(s, running);
  const label = (b: typeof check) => (b ? `${translate('en', b.labelKey)}${b.disabled ? ' (disabled)' : ''}` : '-');
  return `${label(check)} | ${label(primary)}`;
};

describe('update status line and buttons', () => {
  it.each<[string, Partial<LifecycleStatus>, string, string]>([
    ['no channel', { channelAvailable: false, updatePhase: 'available', updateVersion: '2.0.0' }, 'Signed update channel is not configured.', '- | Install and restart'],
    ['idle', {}, 'Signed update channel is ready.', 'Check now | -'],
    ['disabled with a channel', { updatePhase: 'disabled' }, 'Signed update channel is ready.', 'Check now | -'],
    ['available', { updatePhase: 'available', updateVersion: '2.0.0' }, 'Version 2.0.0 is available.', 'Check now | Install and restart'],
    ['available without a version', { updatePhase: 'available' }, 'Signed update channel is ready.', 'Check now | Install and restart'],
    ['up to date', { updatePhase: 'upToDate' }, 'Velmora is up to date.', 'Check now | -'],
    ['checking', { updatePhase: 'checking' }, 'Checking the signed update channel…', 'Checking… (disabled) | -'],
    ['downloading', { updatePhase: 'downloading' }, 'Downloading and verifying the signed update…', '- | -'],
    ['installing', { updatePhase: 'installing' }, 'Installing the verified update…', '- | -'],
    ['ready to restart', { updatePhase: 'readyToRestart' }, 'The verified update is ready to restart.', '- | Restart now'],
    ['error with a message and a version', { updatePhase: 'error', errorMessage: 'Signature mismatch.', updateVersion: '2.0.0' }, 'Signature mismatch.', 'Check now | Retry'],
    ['error without either', { updatePhase: 'error' }, 'Update check failed.', 'Check now | -'],
  ])('%s', (_, change, line, buttons) => {
    expect(lineText(status(change))).toBe(line);
    expect(buttonsText(status(change))).toBe(buttons);
  });

  it('disables both buttons while an action runs', () => {
    expect(buttonsText(status({ updatePhase: 'available', updateVersion: '2.0.0' }), true)).toBe(
      'Check now (disabled) | Install and restart (disabled)',
    );
  });

  it('shows the placeholder as a channel-less build', () => {
    expect(lineText(PLACEHOLDER_STATUS)).toBe('Signed update channel is not configured.');
    expect(buttonsText(PLACEHOLDER_STATUS)).toBe('- | -');
  });
});

describe('automatic check', () => {
  it.each<[string, LifecycleStatus | null, boolean, boolean, boolean]>([
    ['route asks, never checked', status({}), true, false, true],
    ['settings ask, never checked', status({}), false, true, true],
    ['nobody asks', status({}), false, false, false],
    ['already up to date', status({ updatePhase: 'upToDate', lastCheckedAtMs: 1 }), true, true, false],
    ['idle but checked before', status({ lastCheckedAtMs: 1 }), true, true, false],
    ['the start-up check still runs', status({ updatePhase: 'checking', lastCheckedAtMs: 1 }), true, false, true],
    ['no channel', status({ channelAvailable: false }), true, true, false],
    ['status unreadable', null, true, true, false],
  ])('%s', (_, s, route, settings, expected) => {
    expect(shouldCheckAutomatically(s, route, settings)).toBe(expected);
  });
});

describe('progress and installation', () => {
  it.each<[number | null, number | null]>([
    [42, 42],
    [-5, 0],
    [140, 100],
    [null, null],
  ])('progress %s shows %s', (given, shown) => {
    const next = withProgress(status({ updatePhase: 'available' }), { updatePhase: 'downloading', progressPercent: given });
    expect([next.updatePhase, next.progressPercent]).toEqual(['downloading', shown]);
  });

  it('starts a download at 0 and keeps a restart pending', () => {
    expect(installing(status({ updatePhase: 'available', errorMessage: 'old' }))).toMatchObject({ updatePhase: 'downloading', progressPercent: 0, errorMessage: null });
    expect(installing(status({ updatePhase: 'readyToRestart', progressPercent: 100 }))).toMatchObject({ updatePhase: 'readyToRestart', progressPercent: 100 });
  });

  it('refuses an unconfirmed installation without asking the native side', async () => {
    const shell = installShellMock(window);
    shell.otherwise(() => status({}));
    await expect(lifecycleClient.installUpdate(false)).rejects.toThrow('Update installation requires explicit confirmation.');
    expect(shell.invocations('install_update')).toHaveLength(0);
    await lifecycleClient.installUpdate(true);
    expect(shell.invocations('install_update').map((c) => c.args)).toEqual([{ confirmed: true }]);
  });
});

it('names the diagnostics file after the local time', () => {
  expect(diagnosticsFileName(new Date(2025, 0, 2, 3, 4, 5))).toBe('velmora-diagnostics-20250102-030405.json');
});
