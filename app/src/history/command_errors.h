#pragma once
// The answers history commands give the web interface on failure. Until the
// command bridge owns `CommandError`, these build its wire form directly:
// {"code", "message", "recoverable"} in that order.

#include <string>
#include <string_view>

#include "core/json.h"

namespace velmora::history::command_errors {

core::json::Json command_error(std::string_view code, std::string_view message, bool recoverable);

// "Local history is temporarily unavailable." (`internal`, recoverable).
core::json::Json local_history_unavailable();

// The bridge's plain-text refusal of an argument that cannot be read.
std::string argument_error(std::string_view argument, std::string_view command,
                           const core::json::JsonError& error);

}  // namespace velmora::history::command_errors
