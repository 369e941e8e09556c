// A stand-in for the desktop shell's page runtime (window.__VELMORA_IPC__). It
// records every invocation and lets a test answer or reject each one, and emits
// events to the page's subscriptions. Subscribing and unsubscribing are recorded
// among the calls as 'shell|listen' and 'shell|unlisten'.
//
// Test support only: the bundle never imports it. The function is
// self-contained so that Playwright can inject it with page.addInitScript.

/** @returns {import('./shellMock.d.mts').ShellMock} */
export function installShellMock(target) {
  const win = target ?? window;
  const calls = [];
  const handlers = new Map();
  const subscriptions = [];
  const listeners = new Map();
  const channels = new Map();
  let fallback = null;
  let nextId = 1;

  const windowOperations = ['show', 'hide', 'set_focus', 'close', 'destroy', 'start_dragging'];
  const builtIn = Object.fromEntries(windowOperations.map((op) => [`plugin:window|${op}`, () => null]));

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
        listeners.get(subscription.id)?.({ event, payload: JSON.parse(JSON.stringify(payload)) });
      }
    },
    /** Sends a message on a channel the page passed as an argument. */
    send(channel, message) {
      const id = channel && typeof channel === 'object' ? channel.__velmoraChannel : undefined;
      channels.get(id)?.(JSON.parse(JSON.stringify(message ?? null)));
    },
    listenerCount(event) {
      return subscriptions.filter((s) => s.event === event).length;
    },
  };

  win.__VELMORA_IPC__ = {
    label: win.__VELMORA_WINDOW_LABEL__ ?? 'coordinator',
    invoke(name, args) {
      // Arguments cross as JSON in the app: the same here, so channel markers and
      // dropped undefined members behave alike.
      const wire = JSON.parse(JSON.stringify(args ?? {}));
      return new Promise((resolve, reject) => {
        const call = {
          name,
          args: wire,
          settled: false,
          resolve(value) {
            if (call.settled) return;
            call.settled = true;
            resolve(value === undefined ? null : value);
          },
          reject(value) {
            if (call.settled) return;
            call.settled = true;
            reject(value);
          },
        };
        calls.push(call);
        const own = handlers.get(name);
        if (own === 'hold') return;
        const handler = own ?? builtIn[name] ?? fallback;
        if (!handler) return;
        Promise.resolve()
          .then(() => handler(call.args, call))
          .then(
            (value) => call.resolve(value),
            (error) => call.reject(error),
          );
      });
    },
    registerChannel(onmessage) {
      const id = nextId++;
      channels.set(id, onmessage);
      return id;
    },
    dropChannel(id) {
      channels.delete(id);
    },
    async listen(event, handler) {
      calls.push({ name: 'shell|listen', args: { event }, settled: true, resolve() {}, reject() {} });
      const refusal = mock.refusedEvents.get(event);
      if (refusal !== undefined) throw refusal;
      const id = nextId++;
      listeners.set(id, handler);
      subscriptions.push({ event, id });
      return id;
    },
    async unlisten(event, id) {
      calls.push({ name: 'shell|unlisten', args: { event, id }, settled: true, resolve() {}, reject() {} });
      const index = subscriptions.findIndex((s) => s.event === event && s.id === id);
      if (index >= 0) subscriptions.splice(index, 1);
      listeners.delete(id);
    },
  };
  win.__VELMORA_SHELL_MOCK__ = mock;
  return mock;
}
