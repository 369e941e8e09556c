import type { UnlistenFn } from '../../shared/bridge';
import { settingsClient } from '../../shared/clients';

/** The capture shortcut of the settings, and word of their changes. */
export const shortcutSettingsClient = {
  /** The capture accelerator, or null when none is set. */
  getCaptureShortcut: async (): Promise<string | null> => {
    const capture = (await settingsClient.get()).shortcuts?.capture;
    return typeof capture === 'string' && capture !== '' ? capture : null;
  },
  /** A refused subscription yields an unsubscribe function that does nothing. */
  onUpdated: (handler: () => void): Promise<UnlistenFn> =>
    settingsClient.onUpdated(handler).catch(() => () => {}),
};

export type ShortcutSettingsClient = typeof shortcutSettingsClient;
