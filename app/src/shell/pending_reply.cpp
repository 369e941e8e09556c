/*
 * Carries one page invocation's answer and channel messages back to the page as scripts. The
 * request's two callbacks and each channel sender share one object, so its destructor runs once
 * the last of them is gone, and answers if nobody has. One atomic flag picks the single answer,
 * and one mutex orders the scripts.
 */
#include "shell/pending_reply.h"

#include "core/log.h"
#include "shell/ipc_message.h"

namespace velmora::shell {

PendingReply::PendingReply(std::string name, std::string call, std::function<void(std::string)> send_script)
    : name_(std::move(name)), call_(std::move(call)), send_script_(std::move(send_script)) {}

PendingReply::~PendingReply() {
  if (answered_.exchange(true)) return;
  core::log::line("command-dropped", {{"name", name_}});
  finish(ipc::reply_envelope({false, "Command " + name_ + " was dropped without an answer"}, {}));
}

void PendingReply::respond(bridge::CommandReply reply) {
  if (answered_.exchange(true)) {
    core::log::line("command-answered-twice", {{"name", name_}});
    return;
  }
  std::map<std::uint64_t, std::uint64_t> counts;
  {
    // Copied in a scope of its own, because finish locks the same mutex and would deadlock if it
    // were still held.
    std::lock_guard lock(mutex_);
    counts = sent_;
  }
  finish(ipc::reply_envelope(reply, counts));
}

void PendingReply::finish(std::string envelope) {
  // Under the channel lock, so the answer follows every message sent before it.
  std::lock_guard lock(mutex_);
  // Runs with mutex_ held, and the mutex is not recursive, so send_script_ must not call a channel
  // sender of this invocation before it returns.
  send_script_(ipc::answer_script(call_, envelope));
}

bridge::ChannelSender PendingReply::channel(const core::json::Json& arg) {
  auto id = ipc::channel_id_of(arg);
  if (!id) return {};
  auto send = send_script_;
  return [self = shared_from_this(), id = *id, send](core::json::Json message) {
    std::uint64_t index;
    {
      std::lock_guard lock(self->mutex_);
      // The post-increment starts each channel at index 0, so after three messages the stored
      // count is 3.
      index = self->sent_[id]++;
      // Posted under the lock, so the page sees indexes in posting order from any thread.
      send(ipc::channel_script(id, index, message));
    }
  };
}

bridge::CommandRequest make_command_request(std::string label, std::string name, core::json::Json args,
                                    std::shared_ptr<PendingReply> pending) {
  bridge::CommandRequest request;
  request.window_label = std::move(label);
  request.name = std::move(name);
  request.args = std::move(args);
  request.respond = [pending](bridge::CommandReply reply) { pending->respond(std::move(reply)); };
  request.channel = [pending](const core::json::Json& arg) { return pending->channel(arg); };
  return request;
}

}  // namespace velmora::shell
