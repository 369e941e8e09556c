#pragma once
// The one failure record that command bodies answer the web interface with.
// Pages recognise it by its exact shape and choose their localised text by
// `code`, so the words and the member order are a wire contract.

#include <string>
#include <string_view>

#include "core/json.h"

namespace velmora::bridge {

enum class PublicErrorCode {
  permission_denied,
  permission_restart_required,
  permission_busy,
  recording_unsupported,
  microphone_denied,
  microphone_unavailable,
  camera_denied,
  camera_unavailable,
  recording_preview_busy,
  recording_busy,
  recording_failed,
  recording_recovery_available,
  invalid_target,
  protected_content,
  capture_unavailable,
  output_failed,
  edit_project_invalid,
  edit_export_failed,
  edit_export_cancelled,
  settings_invalid,
  shortcut_unavailable,
  shortcut_restore_failed,
  history_unavailable,
  lifecycle_unavailable,
  update_unavailable,
  diagnostics_unavailable,
  internal,
};

inline constexpr int kPublicErrorCodeCount = 27;

// The camelCase word that is the only wire form of a code.
std::string_view word(PublicErrorCode code);

class CommandError {
 public:
  // Every failure states all three members; nothing is defaulted.
  CommandError(PublicErrorCode code, std::string message, bool recoverable)
      : code(code), message(std::move(message)), recoverable(recoverable) {}

  PublicErrorCode code;
  std::string message;  // one or two complete English sentences
  bool recoverable;

  // {code, message, recoverable} as a JSON value: the rejection a page receives.
  core::json::Json to_json() const;
  // The same object as compact JSON text, for records written as text.
  std::string to_json_text() const;

  bool operator==(const CommandError&) const = default;
};

// What a command answers while the module that serves it is not part of this
// build yet. One sentence for all of them, so pages show one clear notice.
CommandError not_available_yet();

// The rejection value of a failed body (see dispatch). Error types of their own
// (translation words, window readiness strings) add an overload.
inline core::json::Json rejection_value(const CommandError& error) { return error.to_json(); }

}  // namespace velmora::bridge
