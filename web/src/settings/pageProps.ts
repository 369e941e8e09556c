import type { SettingsDocument } from './settingsDocument';

export type SettingsEdit = (change: (settings: SettingsDocument) => SettingsDocument) => void;

export type PageProps = { settings: SettingsDocument; edit: SettingsEdit };
