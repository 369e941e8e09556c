// The page's only door to the desktop shell. Everything that reaches native code
// goes through `invoke`; events and channels come back through the receiver that
// this module installs on `window.__VELMORA_IPC__`, which the shell calls with
// evaluate_javascript.
//
// Wire form (page to shell): one JSON text {"kind":"invoke","name":...,"args":{...}}
// posted to the `velmora` script message handler, whose reply is {ok, value}.
// The page serialises the arguments itself so that undefined members are dropped
// and channels travel as {"__velmoraChannel": id}.

export type ShellReply = { ok: boolean; value: unknown };

type MessageHandler = { postMessage(message: string): Promise<ShellReply> };

declare global {
  interface Window {
    webkit?: { messageHandlers?: { velmora?: MessageHandler } };
    __VELMORA_IPC__?: ShellReceiver;
    __VELMORA_WINDOW_LABEL__?: unknown;
  }
}

/** What the shell calls to hand a message to a channel of this page. */
export type ShellReceiver = { deliver(channelId: number, message: unknown): void };

export type InvokeArgs = Record<string, unknown>;

const CHANNEL_MARKER = '__velmoraChannel';

const channels = new Map<number, Channel<never>>();
let nextChannelId = 1;

function receiver(): ShellReceiver {
  const existing = window.__VELMORA_IPC__;
  if (existing) return existing;
  const created: ShellReceiver = {
    deliver(channelId, message) {
      channels.get(channelId)?.receive(message as never);
    },
  };
  window.__VELMORA_IPC__ = created;
  return created;
}

/** A stream of messages that native code sends back while a command runs. */
export class Channel<T> {
  readonly id: number;
  onmessage: (message: T) => void;

  constructor(onmessage: (message: T) => void = () => {}) {
    receiver();
    this.id = nextChannelId++;
    this.onmessage = onmessage;
    channels.set(this.id, this as Channel<never>);
  }

  /** Stops delivery; messages that arrive later are dropped. */
  close(): void {
    channels.delete(this.id);
  }

  /** @internal called by the receiver */
  receive(message: T): void {
    this.onmessage(message);
  }

  toJSON(): Record<string, number> {
    return { [CHANNEL_MARKER]: this.id };
  }
}

/**
 * Invokes a command by name. Resolves with the command's JSON answer and rejects
 * with the raw error value the shell delivered (a CommandError object or a plain
 * string), never wrapped.
 */
export async function invoke<T = unknown>(name: string, args: InvokeArgs = {}): Promise<T> {
  receiver();
  const handler = window.webkit?.messageHandlers?.velmora;
  if (!handler) throw 'The desktop shell is not available.';
  const reply = await handler.postMessage(JSON.stringify({ kind: 'invoke', name, args }));
  if (reply && typeof reply === 'object' && reply.ok === true) return reply.value as T;
  throw reply && typeof reply === 'object' ? reply.value : reply;
}

export type ShellEvent<T> = { event: string; id: number; payload: T };
export type EventHandler<T> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => void;

/**
 * Subscribes to a named event from any emitter. The promise resolves once the
 * shell has accepted the subscription; it rejects when the shell refuses it.
 */
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const channel = new Channel<ShellEvent<T>>((message) => handler(message));
  try {
    await invoke('shell|listen', { event, channel });
  } catch (error) {
    channel.close();
    throw error;
  }
  return () => {
    unlisten(event, channel.id);
  };
}

/** Like `listen`, but the subscription ends after the first event. */
export async function once<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  let stop: UnlistenFn | null = null;
  let fired = false;
  stop = await listen<T>(event, (message) => {
    if (fired) return;
    fired = true;
    stop?.();
    handler(message);
  });
  if (fired) stop();
  return stop;
}

/** Ends a subscription made by `listen`; unknown ids are ignored. */
export function unlisten(event: string, id: number): void {
  const channel = channels.get(id);
  if (!channel) return;
  channel.close();
  invoke('shell|unlisten', { event, id }).catch(() => {
    // The page stopped listening either way; a shell that already forgot the
    // subscription has nothing left to remove.
  });
}

/** The label the shell gave this page's window, or "" outside the shell. */
export function currentWindowLabel(): string {
  const label = window.__VELMORA_WINDOW_LABEL__;
  return typeof label === 'string' ? label : '';
}

/** The shell's local-file URL of an absolute path. */
export function convertFileSrc(path: string): string {
  return `asset://localhost${path.split('/').map(encodeURIComponent).join('/')}`;
}
