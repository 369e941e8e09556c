#pragma once
// The seam between the desktop shell and the command bridge: how one command
// invocation from a page reaches native code and is answered.

#include <functional>
#include <string>

#include "core/json.h"

namespace velmora::bridge {

// What a page receives: `ok` with the command's value, or not `ok` with the raw
// error value (a CommandError object or a plain string) that the page's promise
// rejects with.
struct CommandReply {
  bool ok = false;
  core::json::Json value;
};

// Answers one invocation. Must be called exactly once, from any thread; the shell
// delivers the reply on the main thread.
using Responder = std::function<void(CommandReply)>;

// Sends one message on a channel that the page passed as a command argument.
// Messages arrive in order and before the command's reply. Any thread.
using ChannelSender = std::function<void(core::json::Json message)>;

struct CommandRequest {
  std::string window_label;  // the label of the window whose web view sent it
  std::string name;          // the command name as the page wrote it
  core::json::Json args;     // one JSON object of camelCase arguments
  Responder respond;
  // Resolves a channel argument (the shell's channel marker inside `args`) to a
  // sender; returns an empty function when `channel_arg` is not a channel.
  std::function<ChannelSender(const core::json::Json& channel_arg)> channel;
};

// Installed once by the application; called on the main thread for every
// invocation from a page of the app scheme.
using CommandHandler = std::function<void(CommandRequest)>;

}  // namespace velmora::bridge
