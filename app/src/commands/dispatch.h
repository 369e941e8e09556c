#pragma once
// The one entry through which pages reach native code: the exact name match
// against the compiled command set, then the command's own start (decode, run
// on the main thread or as a task, answer once).

#include <memory>
#include <span>
#include <string_view>

#include "commands/bridge_context.h"
#include "commands/command.h"
#include "shell/command_request.h"

namespace velmora::commands {

inline constexpr std::size_t kCommandCount = 163;

// Every command, sorted by name.
std::span<const CommandEntry* const> command_table();

// Byte-for-byte lookup; allocates nothing.
const CommandEntry* find_command(std::string_view name);

// Takes charge of the request and returns true when the name is a command; on
// false the request is left untouched and unanswered.
bool invoke_handler(const std::shared_ptr<BridgeContext>& bridge, shell::CommandRequest&& request);

// The shell's handler: invoke_handler, and the plain not-found rejection for a
// name that is no command.
shell::CommandHandler make_command_handler(std::shared_ptr<BridgeContext> bridge);

}  // namespace velmora::commands
