// The rules by which a permission row moves between phases. Pure, so each rule
// is checked as a table without rendering anything.
import type { PermissionErrorClass, PermissionKind } from '../../shared/clients';
import type { PermissionStatus } from '../../shared/types';

export type PermissionPhase = PermissionStatus | 'checking' | 'waiting' | 'restartRequired' | 'unavailable';

/** "check": the status could not be read; "request": the request failed; "settings": the pane did not open. */
export type PermissionRowError = 'check' | 'request' | 'settings';

export type PermissionRowState = { phase: PermissionPhase; error: PermissionRowError | null };

export const INITIAL_ROW: PermissionRowState = { phase: 'checking', error: null };

export type PermissionAction =
  | { kind: 'recheck' }
  | { kind: 'request' | 'settings'; permission: PermissionKind }
  | { kind: 'restart' };

export type RequestOutcome = { kind: 'status'; status: PermissionStatus } | PermissionErrorClass;

/** Merges a status read into the row. */
export function applyStatus(row: PermissionRowState, status: PermissionStatus): PermissionRowState {
  if (status === 'granted') return { phase: 'granted', error: null };
  const error = row.error === 'check' ? null : row.error;
  // A restart-required row waits for a read that says granted; an outstanding
  // prompt or a known refusal is not undone by the system's "not asked yet".
  if (row.phase === 'restartRequired') return { phase: row.phase, error };
  if (status === 'notDetermined' && (row.phase === 'denied' || row.phase === 'restricted' || row.phase === 'waiting')) {
    return { phase: row.phase, error };
  }
  return { phase: status, error };
}

/** Merges the answer of a request, or its classed failure, into the row. */
export function applyRequestOutcome(row: PermissionRowState, outcome: RequestOutcome): PermissionRowState {
  switch (outcome.kind) {
    case 'status':
      return { phase: outcome.status === 'notDetermined' ? 'waiting' : outcome.status, error: null };
    case 'restartRequired':
      return { phase: 'restartRequired', error: null };
    case 'openSettings':
      return { phase: 'denied', error: null };
    case 'failed':
      return { phase: row.phase, error: 'request' };
  }
}

export type RowAction = 'recheck' | 'request' | 'settings' | null;

/** What the row offers the person next. */
export function rowAction(row: PermissionRowState): RowAction {
  if (row.error === 'check' || row.phase === 'unavailable') return 'recheck';
  if (row.phase === 'checking' || row.phase === 'granted') return null;
  return row.phase === 'notDetermined' ? 'request' : 'settings';
}
