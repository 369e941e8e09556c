// A mock of the shell's page runtime for Vitest and Chromium tests: commands are
// answered by handlers the test gives, events are emitted by the test, and every
// call is recorded. Install it before the code under test touches the bridge.

import type { BridgeEvent, VelmoraIpcRuntime } from './bridge';

export interface MockCall {
  cmd: string;
  args: unknown;
}

export interface MockCommandContext {
  label: string;
  /** Sends a message on a channel argument (by its JSON marker). */
  send(channel: unknown, message: unknown): void;
}

/** Returns the value, or throws / rejects with the raw error value. */
export type MockHandler = (args: Record<string, unknown>, context: MockCommandContext) => unknown;

export interface MockBridgeOptions {
  label?: string;
  /** The runtime's media server base; none by default, as in a page without one. */
  mediaBase?: string;
  handlers?: Record<string, MockHandler>;
}

export interface MockBridge {
  readonly calls: MockCall[];
  /** Replaces or adds a command handler. */
  handle(cmd: string, handler: MockHandler): void;
  /** Delivers an event to this page's listeners, as a native emit would. */
  emit(event: string, payload?: unknown): void;
  /** Event names with at least one listener. */
  listening(): string[];
  uninstall(): void;
}

function channelId(marker: unknown): number | null {
  if (typeof marker !== 'object' || marker === null) return null;
  const id = (marker as { __velmoraChannel?: unknown }).__velmoraChannel;
  return typeof id === 'number' ? id : null;
}

/** Installs the mock as the page runtime (globalThis.__VELMORA_IPC__) and returns its controls. */
export function installMockBridge(options: MockBridgeOptions = {}): MockBridge {
  const label = options.label ?? 'coordinator';
  const handlers = new Map<string, MockHandler>(Object.entries(options.handlers ?? {}));
  const calls: MockCall[] = [];
  const channels = new Map<number, (message: unknown) => void>();
  const listeners = new Map<string, Map<number, (event: BridgeEvent<unknown>) => void>>();
  let nextChannel = 1;
  let nextListener = 1;

  const runtime: VelmoraIpcRuntime = {
    label,
    mediaBase: options.mediaBase ?? '',
    async invoke(cmd, args) {
      // Arguments cross as JSON in the app: do the same so Channel markers and
      // dropped undefined members behave alike.
      const wire = JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown>;
      calls.push({ cmd, args: wire });
      const handler = handlers.get(cmd);
      if (!handler) throw `Command ${cmd} not found`;
      const context: MockCommandContext = {
        label,
        send(channel, message) {
          const id = channelId(channel);
          const deliver = id === null ? undefined : channels.get(id);
          deliver?.(JSON.parse(JSON.stringify(message ?? null)));
        },
      };
      const value = await handler(wire, context);
      return value === undefined ? null : JSON.parse(JSON.stringify(value));
    },
    registerChannel(onmessage) {
      const id = nextChannel++;
      channels.set(id, onmessage);
      return id;
    },
    dropChannel(id) {
      channels.delete(id);
    },
    async listen(event, handler) {
      const id = nextListener++;
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event)?.set(id, handler);
      return id;
    },
    async unlisten(event, id) {
      const handlersOfEvent = listeners.get(event);
      handlersOfEvent?.delete(id);
      if (handlersOfEvent?.size === 0) listeners.delete(event);
    },
  };

  const previous = globalThis.__VELMORA_IPC__;
  globalThis.__VELMORA_IPC__ = runtime;

  return {
    calls,
    handle(cmd, handler) {
      handlers.set(cmd, handler);
    },
    emit(event, payload = null) {
      for (const handler of Array.from(listeners.get(event)?.values() ?? [])) {
        handler({ event, payload: JSON.parse(JSON.stringify(payload)) });
      }
    },
    listening() {
      return Array.from(listeners.keys());
    },
    uninstall() {
      globalThis.__VELMORA_IPC__ = previous;
    },
  };
}
