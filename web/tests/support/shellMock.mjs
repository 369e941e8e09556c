// A stand-in for the desktop shell's script bridge, installed in place of
// window.webkit.messageHandlers.velmora. It records every invocation and lets a
// test answer or reject each one, and emits events to the page's subscriptions.
//
// Test support only: the bundle never imports it. The function is
// self-contained so that Playwright can inject it with page.addInitScript.

/** @returns {import('./shellMock.d.mts').ShellMock} */
export function installShellMock(target) {
  const win = target ?? window;
  const calls = [];
  const handlers = new Map();
  const subscriptions = [];
  let fallback = null;

  const builtIn = {
    'shell|listen': (args) => {
      const refusal = mock.refusedEvents.get(args.event);
      if (refusal !== undefined) throw refusal;
      subscriptions.push({ event: args.event, id: args.channel.__velmoraChannel });
      return null;
    },
    'shell|unlisten': (args) => {
      const index = subscriptions.findIndex((s) => s.event === args.event && s.id === args.id);
      if (index >= 0) subscriptions.splice(index, 1);
      return null;
    },
    'shell|window_hide': () => null,
    'shell|window_show': () => null,
    'shell|window_focus': () => null,
    'shell|window_close': () => null,
  };

  const mock = {
    calls,
    subscriptions,
    refusedEvents: new Map(),
    /** Invocations of one command, oldest first. */
    invocations(name) {
      return calls.filter((call) => call.name === name);
    },
    /** Every later invocation of `name` is answered by `fn(args)`; a throw rejects with the thrown value. */
    handle(name, fn) {
      handlers.set(name, fn);
    },
    answer(name, value) {
      handlers.set(name, () => value);
    },
    reject(name, error) {
      handlers.set(name, () => {
        throw error;
      });
    },
    /** Answers every command that has no handler of its own (shell operations excepted). */
    otherwise(fn) {
      fallback = fn;
    },
    /** Invocations of `name` stay pending until the test settles them through `calls`. */
    hold(name) {
      handlers.set(name, 'hold');
    },
    refuseListen(event, error) {
      mock.refusedEvents.set(event, error);
    },
    /** Delivers an event to every subscription of that name, at once. */
    emit(event, payload = null) {
      for (const subscription of subscriptions.filter((s) => s.event === event)) {
        win.__VELMORA_IPC__?.deliver(subscription.id, { event, id: subscription.id, payload });
      }
    },
    listenerCount(event) {
      return subscriptions.filter((s) => s.event === event).length;
    },
  };

  const postMessage = (text) => {
    const message = JSON.parse(text);
    return new Promise((resolve) => {
      const call = {
        name: message.name,
        args: message.args,
        settled: false,
        resolve(value) {
          if (call.settled) return;
          call.settled = true;
          resolve({ ok: true, value: value ?? null });
        },
        reject(value) {
          if (call.settled) return;
          call.settled = true;
          resolve({ ok: false, value });
        },
      };
      calls.push(call);
      const own = handlers.get(call.name);
      if (own === 'hold') return;
      const handler = own ?? builtIn[call.name] ?? fallback;
      if (!handler) return;
      Promise.resolve()
        .then(() => handler(call.args, call))
        .then(
          (value) => call.resolve(value),
          (error) => call.reject(error),
        );
    });
  };

  win.webkit = { messageHandlers: { velmora: { postMessage } } };
  win.__VELMORA_SHELL_MOCK__ = mock;
  return mock;
}
