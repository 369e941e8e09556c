#pragma once
// The one-shot answer to one page invocation, and the channels it sends on.
// Shared by the Responder and every ChannelSender of the invocation; the page's
// reply object is only touched on the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "shell/command_request.h"

namespace velmora::shell {

// Where a page's invocation is answered: WebKit's reply and the JavaScript
// context its message arrived in, both referenced (empty in tests). The answer
// is made a value of that context, the one WebKit reads script messages with.
struct PageReply {
  void* reply = nullptr;    // WebKitScriptMessageReply*
  void* context = nullptr;  // JSCContext*
};

class PendingReply : public std::enable_shared_from_this<PendingReply> {
 public:
  // Without a `reply` (tests), `deliver` gets the envelope text instead.
  // `send_script` runs a script in the window's page on the main thread.
  PendingReply(std::string name, PageReply reply, std::function<void(std::string envelope)> deliver,
               std::function<void(std::string script)> send_script);
  // An invocation dropped unanswered is still answered, so no page promise hangs.
  ~PendingReply();

  // Any thread. Answers once; later calls are ignored and logged.
  void respond(CommandReply reply);
  // Any thread. A sender when `arg` is a channel marker, else an empty function.
  ChannelSender channel(const core::json::Json& arg);

 private:
  void finish(std::string envelope);

  std::string name_;
  PageReply reply_;
  std::function<void(std::string)> deliver_;
  std::function<void(std::string)> send_script_;
  std::atomic<bool> answered_{false};
  std::mutex mutex_;
  std::map<std::uint64_t, std::uint64_t> sent_;  // guarded by mutex_: messages per channel id
};

// The CommandRequest of one invocation, answering through `pending`.
CommandRequest make_command_request(std::string label, std::string name, core::json::Json args,
                                    std::shared_ptr<PendingReply> pending);

}  // namespace velmora::shell
