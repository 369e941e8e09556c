#pragma once
// The one-shot answer to one page invocation, and the channels it sends on.
// Shared by the Responder and every ChannelSender of the invocation; both
// reach the page as scripts run on the main thread, in the order they are sent.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/command_request.h"

namespace velmora::shell {

class PendingReply : public std::enable_shared_from_this<PendingReply> {
 public:
  // `call` is the page's id of the invocation; `send_script` runs a script in
  // the window's page on the main thread. The answer is such a script too:
  // WebKit's reply to the message was given when it arrived, so no JavaScript
  // value of the page's context is kept or made here after that moment.
  PendingReply(std::string name, std::string call, std::function<void(std::string script)> send_script);
  // An invocation dropped unanswered is still answered, so no page promise hangs.
  ~PendingReply();

  // Any thread. Answers once; later calls are ignored and logged.
  void respond(bridge::CommandReply reply);
  // Any thread. A sender when `arg` is a channel marker, else an empty function.
  bridge::ChannelSender channel(const core::json::Json& arg);

 private:
  void finish(std::string envelope);

  std::string name_;
  std::string call_;
  std::function<void(std::string)> send_script_;
  std::atomic<bool> answered_{false};
  std::mutex mutex_;
  std::map<std::uint64_t, std::uint64_t> sent_;  // guarded by mutex_: messages per channel id
};

// The CommandRequest of one invocation, answering through `pending`.
bridge::CommandRequest make_command_request(std::string label, std::string name, core::json::Json args,
                                    std::shared_ptr<PendingReply> pending);

}  // namespace velmora::shell
