/*
 * Builds the failure answers of history commands: JSON objects with a code, a message and a
 * recoverable flag, or, for unreadable arguments, one line of text naming the argument, the
 * command and the cause.
 */
#include "history/command_errors.h"

#include <fmt/format.h>

namespace velmora::history::command_errors {

using core::json::Json;

Json command_error(std::string_view code, std::string_view message, bool recoverable) {
  Json out = Json::object();
  out["code"] = code;
  out["message"] = message;
  out["recoverable"] = recoverable;
  return out;
}

Json local_history_unavailable() {
  return command_error("internal", "Local history is temporarily unavailable.", true);
}

std::string argument_error(std::string_view argument, std::string_view command, const core::json::JsonError& error) {
  return fmt::format("invalid args `{}` for command `{}`: {}", argument, command, error.message());
}

}  // namespace velmora::history::command_errors
