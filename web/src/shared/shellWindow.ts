// Operations the shell offers on the calling window itself. They are shell
// operations, not application commands, so they carry the shell's own prefix.
import { invoke, listen, type UnlistenFn } from './bridge';

export const WINDOW_FOCUS_EVENT = 'shell|window-focus';

export function hideWindow(): Promise<void> {
  return invoke<void>('shell|window_hide');
}

export function showWindow(): Promise<void> {
  return invoke<void>('shell|window_show');
}

export function focusWindow(): Promise<void> {
  return invoke<void>('shell|window_focus');
}

export function closeWindow(): Promise<void> {
  return invoke<void>('shell|window_close');
}

/** Called each time the calling window gains focus. */
export function onWindowFocus(handler: () => void): Promise<UnlistenFn> {
  return listen(WINDOW_FOCUS_EVENT, () => handler());
}
