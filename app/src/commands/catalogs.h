#pragma once
// The command declarations, one list per serving area; dispatch joins them.

#include <span>

#include "bridge/command.h"
#include "commands/app_state.h"

namespace velmora::commands {

// The command tables are written in the bridge's words (command, Arg, State, ...).
using namespace bridge;

std::span<const CommandEntry> capture_commands();
std::span<const CommandEntry> delivery_commands();
std::span<const CommandEntry> recording_commands();
std::span<const CommandEntry> editor_commands();
std::span<const CommandEntry> settings_commands();

}  // namespace velmora::commands
