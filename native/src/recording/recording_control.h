#pragma once
// The control lines the main application writes to a running recorder: one
// JSON object per line asking to pause, resume, stop or cancel.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace velmora::native::recording {

// A longer line is refused before it is parsed.
inline constexpr std::size_t kMaxControlLineBytes = 65'536;

enum class RecordingControlAction { pause, resume, stop, cancel };

std::string_view word(RecordingControlAction value);

enum class RecordingProtocolError { lineTooLarge, malformedJSON, unsupportedSchema, invalidSession, staleSession };

constexpr std::string_view message(RecordingProtocolError e) {
  switch (e) {
    case RecordingProtocolError::lineTooLarge: return "The recording control message is too large.";
    case RecordingProtocolError::malformedJSON: return "The recording control message is malformed.";
    case RecordingProtocolError::unsupportedSchema: return "The recording control message uses an unsupported schema.";
    case RecordingProtocolError::invalidSession: return "The recording control session is invalid.";
    case RecordingProtocolError::staleSession: return "The recording control message belongs to another session.";
  }
  return "";
}

struct RecordingControlCommand {
  std::int64_t schema_version = 2;
  RecordingControlAction command = RecordingControlAction::stop;
  std::string session_id;

  core::json::Json to_json() const;
  static core::json::Result<RecordingControlCommand> from_json(const core::json::Json& value, std::string_view path);
  bool operator==(const RecordingControlCommand&) const = default;

  // One line without its terminator. With an expected session id the line
  // must name exactly that text; without one any UUID passes.
  static std::expected<RecordingControlCommand, RecordingProtocolError> decode_line(
      std::string_view line, std::optional<std::string_view> expected_session_id);
};

}  // namespace velmora::native::recording
