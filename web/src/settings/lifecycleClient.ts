import { invoke, type UnlistenFn } from '../shared/bridge';
import { onPayload, onSignal } from '../shared/clients/events';

export type UpdatePhase =
  | 'disabled'
  | 'idle'
  | 'checking'
  | 'upToDate'
  | 'available'
  | 'downloading'
  | 'installing'
  | 'readyToRestart'
  | 'error';

export type LifecycleStatus = {
  currentVersion: string;
  launchAtLogin: boolean;
  channelAvailable: boolean;
  updatePhase: UpdatePhase;
  lastCheckedAtMs: number | null;
  updateVersion: string | null;
  notes: string | null;
  progressPercent: number | null;
  errorMessage: string | null;
};

export type UpdateProgress = { updatePhase: UpdatePhase; progressPercent: number | null };

export const lifecycleClient = {
  status: () => invoke<LifecycleStatus>('lifecycle_status'),
  checkForUpdates: () => invoke<LifecycleStatus>('check_for_updates'),
  /** Installing restarts the application, so it is only sent when the person confirmed it. */
  installUpdate: (confirmed: boolean): Promise<LifecycleStatus> =>
    confirmed
      ? invoke<LifecycleStatus>('install_update', { confirmed })
      : Promise.reject(new Error('Update installation requires explicit confirmation.')),
  setLaunchAtLogin: (enabled: boolean) => invoke<boolean>('set_launch_at_login', { enabled }),
  onUpdateProgress: (handler: (progress: UpdateProgress) => void): Promise<UnlistenFn> =>
    onPayload<UpdateProgress>('lifecycle-update-progress', handler),
  onCheckRequested: (handler: () => void): Promise<UnlistenFn> => onSignal('settings-update-requested', handler),
};

export type LifecycleClient = typeof lifecycleClient;
