#pragma once
// The one entry through which pages reach native code: the exact name match
// against the compiled command set, then the command's own start (decode, run
// on the main thread or as a task, answer once).

#include <memory>
#include <span>
#include <string_view>

#include "bridge/bridge_context.h"
#include "bridge/command.h"
#include "bridge/command_request.h"

namespace velmora::commands {

using namespace bridge;

inline constexpr std::size_t kCommandCount = 164;

// Every command, sorted by name.
std::span<const CommandEntry* const> command_table();

// Byte-for-byte lookup; allocates nothing.
const CommandEntry* find_command(std::string_view name);

// Takes charge of the request and returns true when the name is a command; on
// false the request is left untouched and unanswered.
bool invoke_handler(const std::shared_ptr<BridgeContext>& bridge, CommandRequest&& request);

// The shell's handler: invoke_handler, and the plain not-found rejection for a
// name that is no command.
CommandHandler make_command_handler(std::shared_ptr<BridgeContext> bridge);

// The bridge of the running application, answering accessibility from AT-SPI.
std::shared_ptr<BridgeContext> make_bridge_context(Runtime runtime);

}  // namespace velmora::commands
