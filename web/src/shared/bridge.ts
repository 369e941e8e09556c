// The JavaScript API of the desktop shell: every view reaches native code through
// this module (or through the typed clients built on it), never through
// window.webkit directly.
//
// The shell injects a small runtime, `window.__VELMORA_IPC__`, at document start;
// tests install a mock of the same runtime (bridge.mock.ts), so this module runs
// unchanged in the app, in Vitest and in Chromium.

/** The page-side runtime the shell injects. */
export interface VelmoraIpcRuntime {
  readonly label: string;
  /**
   * "http://127.0.0.1:<port>/<token>/": where the shell serves the same files
   * as asset:// to media elements; empty or absent without that server.
   */
  readonly mediaBase?: string;
  invoke(cmd: string, args: unknown): Promise<unknown>;
  registerChannel(onmessage: (message: unknown) => void): number;
  dropChannel(id: number): void;
  listen(event: string, handler: (event: BridgeEvent<unknown>) => void): Promise<number>;
  unlisten(event: string, id: number): Promise<void>;
}

declare global {
  // In a page globalThis is the window; in a test without a DOM it is the global.
  // eslint-disable-next-line no-var
  var __VELMORA_IPC__: VelmoraIpcRuntime | undefined;
}

export interface BridgeEvent<T> {
  event: string;
  payload: T;
}

export type EventHandler<T> = (event: BridgeEvent<T>) => void;
export type UnlistenFn = () => void;

export type InvokeArgs = Record<string, unknown>;

function runtime(): VelmoraIpcRuntime {
  const ipc = globalThis.__VELMORA_IPC__;
  if (!ipc) {
    // A plain string, like every other refusal of the shell.
    throw 'The Velmora shell is not available in this page.';
  }
  return ipc;
}

/**
 * Invokes a native command. Resolves with its JSON value; rejects with the raw
 * error value: a CommandError object, or a plain string when the shell itself
 * refused the call ("Command <name> not found"). Never with an Error.
 */
export function invoke<T = unknown>(name: string, args: InvokeArgs = {}): Promise<T> {
  try {
    return runtime().invoke(name, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

/**
 * A stream of messages from one command, passed as one of its arguments.
 * Messages arrive in order, and all of them before the command's answer.
 */
export class Channel<T = unknown> {
  readonly id: number;
  #handler: (message: T) => void = () => {};

  constructor(onmessage?: (message: T) => void) {
    if (onmessage) this.#handler = onmessage;
    this.id = runtime().registerChannel((message) => this.#handler(message as T));
  }

  set onmessage(handler: (message: T) => void) {
    this.#handler = handler;
  }

  get onmessage(): (message: T) => void {
    return this.#handler;
  }

  /** Stops delivery; later messages of the command are dropped. */
  close(): void {
    runtime().dropChannel(this.id);
  }

  toJSON(): { __velmoraChannel: number } {
    return { __velmoraChannel: this.id };
  }
}

/**
 * Subscribes to a native event (kebab-case name) from any emitter. Resolves with
 * the function that unsubscribes; the caller owns it and calls it on unmount.
 */
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const ipc = runtime();
  const id = await ipc.listen(event, handler as EventHandler<unknown>);
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    void ipc.unlisten(event, id).catch(() => {});
  };
}

/** Like listen, for the next event only. */
export async function once<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  let stop: UnlistenFn | null = null;
  let fired = false;
  stop = await listen<T>(event, (e) => {
    if (fired) return;
    fired = true;
    stop?.();
    handler(e);
  });
  return stop;
}

/** Removes a subscription by the id a runtime listen returned. */
export function unlisten(event: string, id: number): Promise<void> {
  try {
    return runtime().unlisten(event, id);
  } catch (error) {
    return Promise.reject(error);
  }
}

/**
 * The URL under which the shell serves a local file of the cache or data folder:
 * asset://localhost/ + the path with every character percent-encoded except
 * ASCII letters, digits and - _ . ! ~ * ' ( ) (slashes are encoded too). That
 * set is exactly what encodeURIComponent leaves alone.
 */
export function convertFileSrc(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}

/**
 * The URL under which a media element (video, audio) plays a local file of the
 * cache or data folder. WebKitGTK's media player reads only http(s) and blob
 * URLs, so the shell serves these files on loopback too, under a per-run token;
 * the path is encoded as for convertFileSrc. Without that server (a test page,
 * or a shell whose server did not start) this is the asset:// URL.
 */
export function convertMediaSrc(path: string): string {
  const base = globalThis.__VELMORA_IPC__?.mediaBase;
  return base ? `${base}${encodeURIComponent(path)}` : convertFileSrc(path);
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  directory?: boolean;
  multiple?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

/** null when cancelled; a path, or a list of paths with `multiple`. */
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke('plugin:dialog|open', { ...options });
}

/** null when cancelled, else the chosen path. */
export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke('plugin:dialog|save', { ...options });
}

/** Event the shell sends to a window when it gains or loses focus. */
export const WINDOW_FOCUS_EVENT = 'window-focus-changed';

export interface CurrentWindow {
  readonly label: string;
  show(): Promise<void>;
  hide(): Promise<void>;
  setFocus(): Promise<void>;
  /** Asks to close; the application may refuse. */
  close(): Promise<void>;
  destroy(): Promise<void>;
  startDragging(): Promise<void>;
  isVisible(): Promise<boolean>;
  isFocused(): Promise<boolean>;
  title(): Promise<string>;
  innerSize(): Promise<{ width: number; height: number }>;
  onFocusChanged(handler: (focused: boolean) => void): Promise<UnlistenFn>;
}

/** The window this page runs in; its operations act on it and no other. */
export function getCurrentWindow(): CurrentWindow {
  const operation = <T>(name: string) => () => invoke<T>(`plugin:window|${name}`);
  return {
    get label() {
      return runtime().label;
    },
    show: operation<void>('show'),
    hide: operation<void>('hide'),
    setFocus: operation<void>('set_focus'),
    close: operation<void>('close'),
    destroy: operation<void>('destroy'),
    startDragging: operation<void>('start_dragging'),
    isVisible: operation<boolean>('is_visible'),
    isFocused: operation<boolean>('is_focused'),
    title: operation<string>('title'),
    innerSize: operation<{ width: number; height: number }>('inner_size'),
    onFocusChanged: (handler) =>
      listen<{ focused: boolean }>(WINDOW_FOCUS_EVENT, (e) => handler(e.payload.focused)),
  };
}

/** The label of the window this page runs in. */
export function currentWindowLabel(): string {
  return runtime().label;
}
