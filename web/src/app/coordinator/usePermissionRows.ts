import { useEffect, useRef, useState } from 'react';
import { classifyPermissionError, type PermissionKind } from '../../shared/clients';
import type { UnlistenFn } from '../../shared/bridge';
import type { PermissionStatus } from '../../shared/types';
import {
  applyRequestOutcome,
  applyStatus,
  INITIAL_ROW,
  type PermissionAction,
  type PermissionRowState,
} from './permissionRowState';

/** What the rows need of the permissions client. */
export type PermissionRowsClient = {
  status(kind: PermissionKind): Promise<PermissionStatus>;
  request(kind: PermissionKind): Promise<PermissionStatus>;
  openSettings(kind: PermissionKind): Promise<unknown>;
  onWindowFocus(handler: () => void): Promise<UnlistenFn>;
};

export type PermissionRows = Record<PermissionKind, PermissionRowState>;

/** The work of one gated action; `isCurrent` says whether it is still the current action. */
export type ActionWork = (isCurrent: () => boolean) => Promise<void>;

export type PermissionRowsApi = {
  rows: PermissionRows;
  action: PermissionAction | null;
  refresh(): void;
  request(kind: PermissionKind): void;
  openSettings(kind: PermissionKind): void;
  recordFailure(kind: PermissionKind, error: unknown): void;
  /** Runs `work` as the current action; false when the gate refused it. */
  run(action: PermissionAction, work: ActionWork): boolean;
  /** An action other than a re-check runs, or a start is in progress. */
  isBusy(): boolean;
};

// Focus and visibility changes come in bursts when a window is raised.
export const RECHECK_DELAY_MS = 80;

function initialRows(kinds: readonly PermissionKind[]): PermissionRows {
  return Object.fromEntries(kinds.map((kind) => [kind, INITIAL_ROW])) as PermissionRows;
}

/**
 * The permission rows of a view with their gate of one action at a time.
 *
 * @param client the permissions client
 * @param kinds the rows, in display order
 * @param blocked true while a start is in progress: no action may begin and a
 *   re-check waits until it ends
 *
 * Re-checks once on mount and again 80 ms after the last of a burst of window
 * focus, page focus and visibility events.
 */
export function usePermissionRows(
  client: PermissionRowsClient,
  kinds: readonly PermissionKind[],
  blocked: boolean,
): PermissionRowsApi {
  const [rows, setRows] = useState<PermissionRows>(() => initialRows(kinds));
  const [action, setAction] = useState<PermissionAction | null>(null);

  const rowsRef = useRef(rows);
  const current = useRef<{ action: PermissionAction; sequence: number } | null>(null);
  const sequence = useRef(0);
  const mounted = useRef(false);
  const recheckDue = useRef(false);
  const blockedRef = useRef(blocked);
  blockedRef.current = blocked;
  // Bumped on every change of a row, so a slow status read cannot overwrite a newer change.
  const changes = useRef<Record<string, number>>({});

  const api = useRef<PermissionRowsApi | null>(null);
  if (!api.current) {
    const update = (kind: PermissionKind, change: (row: PermissionRowState) => PermissionRowState) => {
      const next = { ...rowsRef.current, [kind]: change(rowsRef.current[kind]) };
      changes.current[kind] = (changes.current[kind] ?? 0) + 1;
      rowsRef.current = next;
      setRows(next);
    };

    const run = (next: PermissionAction, work: ActionWork): boolean => {
      if (!mounted.current || blockedRef.current) return false;
      const running = current.current;
      if (running && !(running.action.kind === 'recheck' && next.kind !== 'recheck')) return false;
      const own = ++sequence.current;
      current.current = { action: next, sequence: own };
      setAction(next);
      const isCurrent = () => mounted.current && current.current?.sequence === own;
      const finish = () => {
        if (!isCurrent()) return;
        current.current = null;
        setAction(null);
        if (recheckDue.current && !blockedRef.current) refresh();
      };
      work(isCurrent).then(finish, finish);
      return true;
    };

    const refresh = () => {
      if (current.current || blockedRef.current) {
        recheckDue.current = true;
        return;
      }
      recheckDue.current = false;
      run({ kind: 'recheck' }, async (isCurrent) => {
        await Promise.all(
          kinds.map(async (kind) => {
            const seen = changes.current[kind] ?? 0;
            const untouched = () => isCurrent() && (changes.current[kind] ?? 0) === seen;
            try {
              const status = await client.status(kind);
              if (untouched()) update(kind, (row) => applyStatus(row, status));
            } catch {
              if (untouched()) {
                update(kind, (row) => ({ phase: row.phase === 'checking' ? 'unavailable' : row.phase, error: 'check' }));
              }
            }
          }),
        );
      });
    };

    const openPane = async (kind: PermissionKind, isCurrent: () => boolean): Promise<boolean> => {
      try {
        await client.openSettings(kind);
        return true;
      } catch {
        if (isCurrent()) update(kind, (row) => ({ ...row, error: 'settings' }));
        return false;
      }
    };

    api.current = {
      rows,
      action,
      refresh,
      run,
      request(kind) {
        run({ kind: 'request', permission: kind }, async (isCurrent) => {
          try {
            const status = await client.request(kind);
            if (!isCurrent()) return;
            update(kind, (row) => applyRequestOutcome(row, { kind: 'status', status }));
          } catch (error) {
            if (!isCurrent()) return;
            update(kind, (row) => applyRequestOutcome(row, classifyPermissionError(error)));
          }
          if (rowsRef.current[kind].phase === 'waiting') await openPane(kind, isCurrent);
        });
      },
      openSettings(kind) {
        run({ kind: 'settings', permission: kind }, async (isCurrent) => {
          update(kind, (row) => ({ ...row, error: null }));
          if ((await openPane(kind, isCurrent)) && isCurrent()) {
            update(kind, (row) => (row.phase === 'notDetermined' ? { ...row, phase: 'waiting' } : row));
          }
        });
      },
      recordFailure(kind, error) {
        update(kind, (row) => applyRequestOutcome(row, classifyPermissionError(error)));
      },
      isBusy() {
        return blockedRef.current || (current.current !== null && current.current.action.kind !== 'recheck');
      },
    };
  }

  useEffect(() => {
    mounted.current = true;
    const { refresh } = api.current!;
    refresh();

    let timer: ReturnType<typeof setTimeout> | undefined;
    const schedule = () => {
      clearTimeout(timer);
      timer = setTimeout(refresh, RECHECK_DELAY_MS);
    };
    const onVisibility = () => {
      if (document.visibilityState !== 'hidden') schedule();
    };
    window.addEventListener('focus', schedule);
    document.addEventListener('visibilitychange', onVisibility);
    let stopShellFocus: UnlistenFn | null = null;
    let ended = false;
    client.onWindowFocus(schedule).then(
      (stop) => {
        if (ended) stop();
        else stopShellFocus = stop;
      },
      () => {
        // Page focus and visibility still re-check.
      },
    );

    return () => {
      ended = true;
      mounted.current = false;
      current.current = null;
      recheckDue.current = false;
      clearTimeout(timer);
      window.removeEventListener('focus', schedule);
      document.removeEventListener('visibilitychange', onVisibility);
      stopShellFocus?.();
    };
    // The client and the kinds are fixed for the life of the view.
  }, []);

  // A re-check asked for during a start runs once the start is over.
  useEffect(() => {
    if (!blocked && recheckDue.current && !current.current) api.current!.refresh();
  }, [blocked]);

  return { ...api.current, rows, action };
}
