/*
 * Turns a command error into the JSON record that pages receive, with the enum code spelled as its
 * public word.
 */
#include "settings/command_error.h"

namespace velmora::settings {

std::string_view code_word(PublicErrorCode code) {
  switch (code) {
    case PublicErrorCode::settingsInvalid: return "settingsInvalid";
    case PublicErrorCode::shortcutUnavailable: return "shortcutUnavailable";
    case PublicErrorCode::shortcutRestoreFailed: return "shortcutRestoreFailed";
    case PublicErrorCode::lifecycleUnavailable: return "lifecycleUnavailable";
    case PublicErrorCode::internal: return "internal";
  }
  // Reached only by a value outside the enumerators; without a default label, compilers can warn
  // when a new enumerator has no word.
  return "internal";
}

core::json::Json CommandError::to_json() const {
  core::json::Json out = core::json::Json::object();
  out["code"] = std::string(code_word(code));
  out["message"] = message;
  out["recoverable"] = recoverable;
  return out;
}

}  // namespace velmora::settings
