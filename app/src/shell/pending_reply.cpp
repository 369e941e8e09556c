#include "shell/pending_reply.h"

#include <webkit2/webkit2.h>

#include "core/log.h"
#include "shell/ipc_message.h"
#include "shell/main_thread.h"

namespace velmora::shell {
namespace {

void return_to_page(PageReply reply, const std::string& envelope) {
  auto* answer = static_cast<WebKitScriptMessageReply*>(reply.reply);
  auto* context = static_cast<JSCContext*>(reply.context);
  // A string, which the page runtime parses: no JSC value graph to build here.
  // It belongs to the message's own context: a value of a context of ours
  // would be read by WebKit under another virtual machine.
  JSCValue* value = jsc_value_new_string(context, envelope.c_str());
  webkit_script_message_reply_return_value(answer, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(answer);
  g_object_unref(context);
}

}  // namespace

PendingReply::PendingReply(std::string name, PageReply reply, std::function<void(std::string)> deliver,
                           std::function<void(std::string)> send_script)
    : name_(std::move(name)), reply_(reply), deliver_(std::move(deliver)), send_script_(std::move(send_script)) {}

PendingReply::~PendingReply() {
  if (answered_.exchange(true)) return;
  core::log::line("command-dropped", {{"name", name_}});
  finish(ipc::reply_envelope({false, "Command " + name_ + " was dropped without an answer"}, {}));
}

void PendingReply::respond(CommandReply reply) {
  if (answered_.exchange(true)) {
    core::log::line("command-answered-twice", {{"name", name_}});
    return;
  }
  std::map<std::uint64_t, std::uint64_t> counts;
  {
    std::lock_guard lock(mutex_);
    counts = sent_;
  }
  finish(ipc::reply_envelope(reply, counts));
}

void PendingReply::finish(std::string envelope) {
  main_thread::post([reply = reply_, deliver = deliver_, envelope = std::move(envelope)] {
    if (reply.reply != nullptr) return_to_page(reply, envelope);
    if (deliver) deliver(envelope);
  });
}

ChannelSender PendingReply::channel(const core::json::Json& arg) {
  auto id = ipc::channel_id_of(arg);
  if (!id) return {};
  auto send = send_script_;
  return [self = shared_from_this(), id = *id, send](core::json::Json message) {
    std::uint64_t index;
    {
      std::lock_guard lock(self->mutex_);
      index = self->sent_[id]++;
      // Posted under the lock, so the page sees indexes in posting order from any thread.
      send(ipc::channel_script(id, index, message));
    }
  };
}

CommandRequest make_command_request(std::string label, std::string name, core::json::Json args,
                                    std::shared_ptr<PendingReply> pending) {
  CommandRequest request;
  request.window_label = std::move(label);
  request.name = std::move(name);
  request.args = std::move(args);
  request.respond = [pending](CommandReply reply) { pending->respond(std::move(reply)); };
  request.channel = [pending](const core::json::Json& arg) { return pending->channel(arg); };
  return request;
}

}  // namespace velmora::shell
