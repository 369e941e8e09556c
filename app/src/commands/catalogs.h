#pragma once
// The command declarations, one list per serving area; dispatch joins them.

#include <span>

#include "commands/command.h"

namespace velmora::commands {

std::span<const CommandEntry> capture_commands();
std::span<const CommandEntry> delivery_commands();
std::span<const CommandEntry> recording_commands();
std::span<const CommandEntry> editor_commands();
std::span<const CommandEntry> settings_commands();

}  // namespace velmora::commands
