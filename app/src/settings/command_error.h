#pragma once
// The error every command answers with: a public code word, a user-facing
// sentence and whether the user can try again. Sent as
// {"code":...,"message":...,"recoverable":...} in that key order.

#include <string>
#include <string_view>

#include "core/json.h"

namespace velmora::settings {

enum class PublicErrorCode {
  settingsInvalid,
  shortcutUnavailable,
  shortcutRestoreFailed,
  lifecycleUnavailable,
  internal,
};

std::string_view code_word(PublicErrorCode code);

struct CommandError {
  PublicErrorCode code;
  std::string message;
  bool recoverable = true;

  core::json::Json to_json() const;
  bool operator==(const CommandError&) const = default;
};

// How the command bridge answers a settings command's failure: the record itself.
inline core::json::Json rejection_value(const CommandError& error) { return error.to_json(); }

}  // namespace velmora::settings
