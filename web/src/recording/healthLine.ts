// What the health line says about each recorded source and the storage.
import type { MessageKey } from '../i18n';
import type { RecordingHealth, SourceHealth, StorageHealth } from '../shared/types';

export type HealthItem = { source: MessageKey; state: MessageKey; healthy: boolean };

const SOURCES: readonly [keyof Omit<RecordingHealth, 'storage'>, MessageKey][] = [
  ['screen', 'recording.health.screen'],
  ['microphone', 'recording.health.microphone'],
  ['systemAudio', 'recording.health.systemAudio'],
  ['camera', 'recording.health.camera'],
];

const SOURCE_STATE: Readonly<Record<SourceHealth, MessageKey>> = {
  healthy: 'recording.health.healthy',
  quiet: 'recording.health.quiet',
  stalled: 'recording.health.stalled',
};

const STORAGE_STATE: Readonly<Record<Exclude<StorageHealth, 'healthy'>, MessageKey>> = {
  low: 'recording.health.storage.low',
  critical: 'recording.health.storage.critical',
  unknown: 'recording.health.storage.unknown',
};

/** The recorded sources, in the line's order; a source that is not recorded is left out. */
export function healthItems(health: RecordingHealth): HealthItem[] {
  return SOURCES.flatMap(([member, source]) => {
    const state = health[member];
    return state ? [{ source, state: SOURCE_STATE[state], healthy: state === 'healthy' }] : [];
  });
}

/** The storage warning, or null while storage is fine. */
export function storageWarning(health: RecordingHealth): MessageKey | null {
  return health.storage === 'healthy' ? null : STORAGE_STATE[health.storage];
}

/** No health yet counts as nothing wrong. */
export function everythingHealthy(health: RecordingHealth | null | undefined): boolean {
  if (!health) return true;
  return Object.values(health).every((state) => state === null || state === undefined || state === 'healthy');
}
