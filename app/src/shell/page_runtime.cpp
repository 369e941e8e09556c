/*
 * Builds the script that gives a page its bridge to the shell. In it, invoke posts a JSON text
 * with a call id, and answer settles the promise stored under that id. The envelope can carry a
 * message count per channel, and the result is held back until each channel still registered has
 * delivered that many. channelMessage buffers by index from 0, so when message 1 comes before
 * message 0, both are handed over in order once 0 arrives. Event handlers are stored in the page,
 * while listen and unlisten also go through invoke.
 */
#include "shell/page_runtime.h"

#include "core/json.h"

namespace velmora::shell {
namespace {

// window.__VELMORA_IPC__:
//   invoke(cmd, args)           -> Promise; rejects with the raw error value
//   registerChannel(onmessage)  -> id; the channel's JSON marker is {__velmoraChannel: id}
//   dropChannel(id)
//   listen(event, handler)      -> Promise<id>; unlisten(event, id) -> Promise
//   label                       -> this window's label
//   mediaBase                   -> "http://127.0.0.1:<port>/<token>/" or ""
// answer(), channelMessage() and event() are called by the shell only.
constexpr std::string_view kRuntime = R"JS((() => {
  if (window.__VELMORA_IPC__) return;
  const post = (text) => window.webkit.messageHandlers.velmora.postMessage(text);
  const channels = new Map();
  const listeners = new Map();
  let nextChannel = 1;
  let nextListener = 1;

  const deliver = (channel) => {
    while (channel.buffer.has(channel.next)) {
      const message = channel.buffer.get(channel.next);
      channel.buffer.delete(channel.next);
      channel.next += 1;
      try { channel.onmessage(message); } catch (e) { console.error(e); }
    }
    for (const waiter of channel.waiters.slice()) {
      if (channel.next >= waiter.count) {
        channel.waiters.splice(channel.waiters.indexOf(waiter), 1);
        waiter.resolve();
      }
    }
  };

  const waitFor = (id, count) => new Promise((resolve) => {
    const channel = channels.get(id);
    if (!channel || channel.next >= count) { resolve(); return; }
    channel.waiters.push({ count, resolve });
  });

  // Calls waiting for their answer, by id. The ids are this page's own (a
  // page loaded later starts afresh), so an answer never meets another call.
  const calls = new Map();
  const callPrefix = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}-`;
  let nextCall = 1;

  const invoke = (cmd, args) => {
    const call = callPrefix + nextCall++;
    let text;
    try {
      text = JSON.stringify({ cmd, args: args === undefined ? {} : args, call });
    } catch (e) {
      return Promise.reject(String(e));
    }
    return new Promise((resolve, reject) => {
      calls.set(call, resolve);
      // The post settles once the shell has the message; the answer comes as a script.
      post(text).catch((e) => {
        if (calls.delete(call)) reject(e);
      });
    }).then((envelope) => {
      const counts = envelope.channels || {};
      return Promise.all(Object.keys(counts).map((id) => waitFor(Number(id), counts[id])))
        .then(() => envelope.ok ? envelope.value : Promise.reject(envelope.error));
    });
  };

  const runtime = {
    label: LABEL,
    mediaBase: MEDIA_BASE,
    invoke,
    registerChannel(onmessage) {
      const id = nextChannel++;
      channels.set(id, { onmessage, next: 0, buffer: new Map(), waiters: [] });
      return id;
    },
    dropChannel(id) { channels.delete(id); },
    answer(call, envelope) {
      const resolve = calls.get(call);
      if (!resolve) return;
      calls.delete(call);
      resolve(envelope);
      // A timing probe (bench/video_editor.mjs) may watch answers arrive.
      if (typeof window.__velmoraAnswered === 'function') window.__velmoraAnswered(call);
    },
    channelMessage(id, index, message) {
      const channel = channels.get(id);
      if (!channel || index < channel.next) return;
      channel.buffer.set(index, message);
      deliver(channel);
    },
    listen(event, handler) {
      return invoke('plugin:event|listen', { event }).then(() => {
        const id = nextListener++;
        if (!listeners.has(event)) listeners.set(event, new Map());
        listeners.get(event).set(id, handler);
        return id;
      });
    },
    unlisten(event, id) {
      const handlers = listeners.get(event);
      if (!handlers || !handlers.delete(id)) return Promise.resolve();
      if (handlers.size === 0) listeners.delete(event);
      return invoke('plugin:event|unlisten', { event });
    },
    event(name, payload) {
      const handlers = listeners.get(name);
      if (!handlers) return;
      for (const handler of Array.from(handlers.values())) {
        try { handler({ event: name, payload }); } catch (e) { console.error(e); }
      }
    },
  };
  Object.defineProperty(window, '__VELMORA_IPC__', { value: Object.freeze(runtime), writable: false, configurable: false });
})();
)JS";

// Turns text into a quoted JavaScript string by writing it as a JSON string, so quotes,
// backslashes and line breaks in the text can't end the literal early. The surrounding quotes are
// part of the result, which is why the placeholders in kRuntime stand without any.
std::string string_literal(std::string_view text) {
  auto quoted = core::json::write(core::json::Json(std::string(text)));
  // If the text can't be written as JSON, the result is an empty literal of two quote characters,
  // which keeps the script valid where an empty replacement would break its syntax.
  return quoted ? *quoted : std::string("\"\"");
}

}  // namespace

// Each call works on its own copy of kRuntime, so windows with different labels get separate
// scripts. The label and media base are escaped as data, while the bootstrap script is added as
// code, exactly as given.
std::string page_runtime_script(std::string_view label, std::string_view media_base,
                                std::string_view bootstrap_script) {
  std::string script(kRuntime);
  // Both placeholder words must stay in kRuntime: if find returned npos, replace would throw
  // std::out_of_range. Only the first occurrence is replaced, so neither word may appear earlier
  // in the script.
  constexpr std::string_view kLabel = "LABEL";
  constexpr std::string_view kMediaBase = "MEDIA_BASE";
  // The media base goes in first because its placeholder stands after LABEL. The search for LABEL
  // then stops at the real placeholder before reaching the inserted text, and a label that happens
  // to contain MEDIA_BASE isn't searched again. In the opposite order such a label would itself be
  // rewritten.
  script.replace(script.find(kMediaBase), kMediaBase.size(), string_literal(media_base));
  script.replace(script.find(kLabel), kLabel.size(), string_literal(label));
  // Added after the replacements, so the same words inside the bootstrap script are left alone. It
  // runs once window.__VELMORA_IPC__ exists and can use it. The runtime's early return leaves only
  // its own function, so this part still runs on a page that already has the runtime.
  if (!bootstrap_script.empty()) {
    script += '\n';
    script += bootstrap_script;
  }
  return script;
}

}  // namespace velmora::shell
