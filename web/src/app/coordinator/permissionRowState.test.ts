import {
  applyRequestOutcome,
  applyStatus,
  rowAction,
  type PermissionPhase,
  type PermissionRowError,
  type PermissionRowState,
  type RequestOutcome,
} from './permissionRowState';
import type { PermissionStatus } from '../../shared/types';

const row = (phase: PermissionPhase, error: PermissionRowError | null = null): PermissionRowState => ({ phase, error });

describe('applyStatus', () => {
  it.each<[PermissionRowState, PermissionStatus, PermissionRowState]>([
    [row('restartRequired', 'request'), 'granted', row('granted')],
    [row('checking'), 'denied', row('denied')],
    [row('restartRequired'), 'denied', row('restartRequired')],
    [row('restartRequired', 'check'), 'notDetermined', row('restartRequired')],
    [row('denied'), 'notDetermined', row('denied')],
    [row('restricted'), 'notDetermined', row('restricted')],
    [row('waiting', 'settings'), 'notDetermined', row('waiting', 'settings')],
    [row('unavailable', 'check'), 'notDetermined', row('notDetermined')],
    [row('granted'), 'denied', row('denied')],
    [row('waiting', 'request'), 'restricted', row('restricted', 'request')],
  ])('%j read as %s gives %j', (before, status, after) => {
    expect(applyStatus(before, status)).toEqual(after);
  });
});

describe('applyRequestOutcome', () => {
  it.each<[PermissionRowState, RequestOutcome, PermissionRowState]>([
    [row('notDetermined', 'request'), { kind: 'status', status: 'notDetermined' }, row('waiting')],
    [row('notDetermined'), { kind: 'status', status: 'granted' }, row('granted')],
    [row('notDetermined'), { kind: 'restartRequired' }, row('restartRequired')],
    [row('notDetermined', 'settings'), { kind: 'openSettings' }, row('denied')],
    [row('waiting'), { kind: 'failed' }, row('waiting', 'request')],
  ])('%j with %j gives %j', (before, outcome, after) => {
    expect(applyRequestOutcome(before, outcome)).toEqual(after);
  });
});

describe('rowAction', () => {
  it.each<[PermissionRowState, ReturnType<typeof rowAction>]>([
    [row('granted', 'check'), 'recheck'],
    [row('unavailable'), 'recheck'],
    [row('checking'), null],
    [row('granted'), null],
    [row('notDetermined'), 'request'],
    [row('notDetermined', 'request'), 'request'],
    [row('denied'), 'settings'],
    [row('waiting'), 'settings'],
    [row('restricted'), 'settings'],
    [row('restartRequired'), 'settings'],
  ])('%j offers %s', (state, action) => {
    expect(rowAction(state)).toBe(action);
  });
});
