// What the Updates card shows for a lifecycle status, and how a status changes
// while a check or an installation from this page runs. Pure, so every phase
// can be checked without the page.
import type { MessageKey, MessageValues } from '../i18n';
import type { LifecycleStatus, UpdateProgress } from './lifecycleClient';

export const PLACEHOLDER_STATUS: Readonly<LifecycleStatus> = Object.freeze({
  currentVersion: 'Unknown',
  launchAtLogin: false,
  channelAvailable: false,
  updatePhase: 'disabled',
  lastCheckedAtMs: null,
  updateVersion: null,
  notes: null,
  progressPercent: null,
  errorMessage: null,
});

/** A plain text (an error sentence from the native side) or a catalog message. */
export type StatusLine = { text: string } | { key: MessageKey; values?: MessageValues };

export function statusLine(status: LifecycleStatus): StatusLine {
  if (!status.channelAvailable) return { key: 'settings.channelNotConfigured' };
  switch (status.updatePhase) {
    case 'available':
      return status.updateVersion
        ? { key: 'settings.updateAvailable', values: { version: status.updateVersion } }
        : { key: 'settings.channelAvailable' };
    case 'upToDate':
      return { key: 'settings.upToDate' };
    case 'checking':
      return { key: 'settings.checkingChannel' };
    case 'downloading':
      return { key: 'settings.downloading' };
    case 'installing':
      return { key: 'settings.installing' };
    case 'readyToRestart':
      return { key: 'settings.readyRestart' };
    case 'error':
      return status.errorMessage ? { text: status.errorMessage } : { key: 'settings.updateCheckFailed' };
    default:
      return { key: 'settings.channelAvailable' };
  }
}

export type UpdateButtons = {
  check: null | { labelKey: MessageKey; disabled: boolean };
  primary: null | { labelKey: MessageKey; disabled: boolean };
};

export function updateButtons(status: LifecycleStatus, actionRunning: boolean): UpdateButtons {
  const phase = status.updatePhase;
  const check =
    status.channelAvailable && phase !== 'downloading' && phase !== 'installing' && phase !== 'readyToRestart'
      ? {
          labelKey: (phase === 'checking' ? 'settings.checking' : 'settings.checkNow') as MessageKey,
          disabled: actionRunning || phase === 'checking',
        }
      : null;
  const hasPrimary = phase === 'available' || phase === 'readyToRestart' || (phase === 'error' && status.updateVersion != null);
  const primary = hasPrimary
    ? {
        labelKey: (phase === 'readyToRestart'
          ? 'settings.restartNow'
          : phase === 'error'
            ? 'settings.retry'
            : 'settings.installRestart') as MessageKey,
        disabled: actionRunning,
      }
    : null;
  return { check, primary };
}

/** Whether the first load should start a check on its own. */
export function shouldCheckAutomatically(
  status: LifecycleStatus | null,
  routeRequestPending: boolean,
  automaticChecks: boolean,
): boolean {
  if (!status || !(routeRequestPending || automaticChecks) || !status.channelAvailable) return false;
  return (status.updatePhase === 'idle' && status.lastCheckedAtMs === null) || status.updatePhase === 'checking';
}

export const checking = (status: LifecycleStatus): LifecycleStatus => ({
  ...status,
  updatePhase: 'checking',
  errorMessage: null,
});

export const checkFailed = (status: LifecycleStatus, message: string): LifecycleStatus => ({
  ...status,
  updatePhase: 'error',
  updateVersion: null,
  notes: null,
  progressPercent: null,
  errorMessage: message,
});

export const installing = (status: LifecycleStatus): LifecycleStatus => ({
  ...status,
  updatePhase: status.updatePhase === 'readyToRestart' ? 'readyToRestart' : 'downloading',
  progressPercent: status.progressPercent ?? 0,
  errorMessage: null,
});

export const installFailed = (status: LifecycleStatus, message: string): LifecycleStatus => ({
  ...status,
  updatePhase: 'error',
  progressPercent: null,
  errorMessage: message,
});

export function withProgress(status: LifecycleStatus, progress: UpdateProgress): LifecycleStatus {
  const percent = progress.progressPercent;
  return {
    ...status,
    updatePhase: progress.updatePhase,
    progressPercent: typeof percent === 'number' && Number.isFinite(percent) ? Math.min(100, Math.max(0, percent)) : null,
  };
}

const two = (n: number) => String(n).padStart(2, '0');

/** The diagnostics file's suggested name, from the local date and time. */
export function diagnosticsFileName(now: Date): string {
  const date = `${String(now.getFullYear()).padStart(4, '0')}${two(now.getMonth() + 1)}${two(now.getDate())}`;
  const time = `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
  return `velmora-diagnostics-${date}-${time}.json`;
}
