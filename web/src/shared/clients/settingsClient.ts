import { invoke, type UnlistenFn } from '../bridge';
import type { AppSettings, SettingsSection } from '../types';
import { chooseOneDirectory } from './dialogs';
import { onPayload, onSignal } from './events';

export const settingsClient = {
  get: () => invoke<AppSettings>('get_app_settings'),
  save: (settings: AppSettings) => invoke<AppSettings>('save_app_settings', { settings }),
  onUpdated: (handler: () => void): Promise<UnlistenFn> => onSignal('settings-updated', handler),
  onSectionRequested: (handler: (section: SettingsSection) => void): Promise<UnlistenFn> =>
    onPayload<unknown>('settings-section-requested', (payload) => {
      if (payload === 'shortcuts' || payload === 'diagnostics') handler(payload);
    }),
  chooseSaveDirectory: (current: string | null) => chooseOneDirectory('dialog.chooseDefaultSaveDirectory', current),
};
