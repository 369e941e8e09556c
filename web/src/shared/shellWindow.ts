// Operations the shell offers on the calling window itself, through the shell's
// own access-checked `plugin:window|...` operations.
import { getCurrentWindow, WINDOW_FOCUS_EVENT, type UnlistenFn } from './bridge';

export { WINDOW_FOCUS_EVENT };

export function hideWindow(): Promise<void> {
  return getCurrentWindow().hide();
}

export function showWindow(): Promise<void> {
  return getCurrentWindow().show();
}

export function focusWindow(): Promise<void> {
  return getCurrentWindow().setFocus();
}

export function closeWindow(): Promise<void> {
  return getCurrentWindow().close();
}

/** Called each time the calling window gains focus. */
export function onWindowFocus(handler: () => void): Promise<UnlistenFn> {
  return getCurrentWindow().onFocusChanged((focused) => {
    if (focused) handler();
  });
}
