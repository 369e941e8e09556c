import { invoke, type UnlistenFn } from '../bridge';
import { closeWindow, focusWindow, hideWindow, showWindow } from '../shellWindow';
import type {
  ApplicationDragOrigin,
  ApplicationDragOutcome,
  CoordinatorNotice,
  DesktopCapabilities,
  GlobalShortcutBindings,
  Workflow,
} from '../types';
import { onPayload, onSignal } from './events';

/**
 * Hides the calling window before the command runs, so a capture never shows
 * the window that started it. A failed command brings the window back.
 */
export async function hideWhileInvoking<T>(command: string): Promise<T> {
  await hideWindow();
  try {
    return await invoke<T>(command);
  } catch (error) {
    await showWindow().catch(() => {});
    await focusWindow().catch(() => {});
    throw error;
  }
}

export const appClient = {
  requestPermissionRestart: (workflow: Workflow) => invoke<null>('request_permission_restart', { workflow }),
  restartApp: () => invoke<null>('restart_app'),
  pendingWorkflow: () => invoke<Workflow | null>('pending_workflow'),
  takeCoordinatorNotice: () => invoke<CoordinatorNotice | null>('take_coordinator_notice'),
  beginCapture: () => hideWhileInvoking<null>('begin_capture'),
  beginRecording: () => hideWhileInvoking<null>('begin_recording'),
  shortcutStatus: () => invoke<boolean>('shortcut_status'),
  desktopCapabilities: () => invoke<DesktopCapabilities | null>('desktop_capabilities'),
  globalShortcutBindings: () => invoke<GlobalShortcutBindings>('global_shortcut_bindings'),
  onGlobalShortcutBindings: (handler: (bindings: GlobalShortcutBindings) => void): Promise<UnlistenFn> =>
    onPayload('global-shortcuts-changed', handler),
  showCoordinator: () => invoke<null>('show_coordinator'),
  showHistory: () => invoke<null>('show_history'),
  showSettings: () => invoke<null>('show_settings'),
  revealCurrentApplication: () => invoke<null>('reveal_current_application'),
  startCurrentApplicationDrag: (origin: ApplicationDragOrigin) =>
    invoke<ApplicationDragOutcome>('start_current_application_drag', { origin }),
  releaseCoordinator: () => closeWindow(),
  onCoordinatorNoticeAvailable: (handler: () => void): Promise<UnlistenFn> =>
    onSignal('coordinator-notice-available', handler),
};
