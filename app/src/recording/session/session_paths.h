#pragma once
// The names of a recording session folder's files, the identifier rule and the
// one error type of the session folder code.

#include <cerrno>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/json.h"

namespace velmora::recording::session {

enum class RecordingSessionErrorKind {
  invalid_session_id,
  session_not_found,
  state_unavailable,
  invalid_session_data,
  revision_conflict,
  filesystem,
  serialization,
};

// Carries no message text: callers word it. `filesystem` keeps the errno,
// `serialization` the JSON error.
struct RecordingSessionError {
  RecordingSessionErrorKind kind;
  int error_number = 0;
  std::optional<core::json::JsonError> json;

  static RecordingSessionError of(RecordingSessionErrorKind kind) { return {kind, 0, std::nullopt}; }
  static RecordingSessionError from_errno(int e) { return {RecordingSessionErrorKind::filesystem, e, std::nullopt}; }
  bool operator==(const RecordingSessionError&) const = default;
};

template <class T>
using SessionResult = std::expected<T, RecordingSessionError>;

inline std::unexpected<RecordingSessionError> session_error(RecordingSessionErrorKind kind) {
  return std::unexpected(RecordingSessionError::of(kind));
}
inline std::unexpected<RecordingSessionError> filesystem_error(int e = errno) {
  return std::unexpected(RecordingSessionError::from_errno(e));
}

struct RecordingSessionPaths {
  std::string session_id;  // as given: also the folder's name
  std::string session_dir;
  std::string segments_dir;
  std::string manifest;
  std::string events;
  std::string recording;
  std::string screen;
  std::string camera;
  std::string system_audio;
  std::string microphone;
  std::string interaction_events;
  std::string sensor_data;
  std::string active_lock;
  std::string recovery_marker;
  bool operator==(const RecordingSessionPaths&) const = default;
};

// Any of the four UUID text forms, either case; the text is used unchanged.
bool is_session_id(std::string_view id);

// Touches no file.
SessionResult<RecordingSessionPaths> session_paths(std::string_view root, std::string_view session_id);

// Folders are made 0700, as the application's other private folders: a
// recording's frames and sound are the user's alone, whatever the umask. Files
// are made 0666 less the umask, inside those folders.
inline constexpr unsigned kFolderMode = 0700;
inline constexpr unsigned kFileMode = 0666;

}  // namespace velmora::recording::session
