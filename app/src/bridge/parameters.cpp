/*
 * Builds the rejection texts for calls that fail before a command body runs, and looks up the
 * payload members that argument decoding starts from.
 */
#include "bridge/parameters.h"

namespace velmora::bridge {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view detail) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += detail;
  return text;
}

// Serves as the detail of invalid_args_text, so a full text reads "invalid args `id` for command
// `open`: command open missing required key id".
std::string missing_key_detail(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text += command;
  text += " missing required key ";
  text += key;
  return text;
}

std::string state_not_managed_text(std::string_view key, std::string_view command) {
  std::string text = "state not managed for field `";
  text += key;
  text += "` on command `";
  text += command;
  text += "`: the application state is not registered yet";
  return text;
}

std::string not_found_text(std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " not found";
  return text;
}

// The pointer borrows from the payload, so it must not outlive it. A member holding null gives a
// non-null pointer, which lets callers tell null from missing.
const core::json::Json* payload_member(const core::json::Json& payload, std::string_view key) {
  if (!payload.is_object()) return nullptr;
  for (auto it = payload.begin(); it != payload.end(); ++it) {
    if (it.key() == key) return &it.value();
  }
  return nullptr;
}

}  // namespace velmora::bridge
