#pragma once
#include <cstdint>
#include <string>

namespace velmora::recording::protocol {

enum class RecordingProtocolErrorKind {
  line_too_large,
  malformed_json,
  unsupported_schema,
  stale_session,
  unsafe_path,
  invalid_payload,
  encoding,
};

// Carries no text of its own: the JSON reader's messages are dropped on purpose,
// so nothing the recorder wrote can reach a diagnostic line.
struct RecordingProtocolError {
  RecordingProtocolErrorKind kind;
  std::uint32_t schema_version = 0;  // only for unsupported_schema

  // The name a diagnostic line uses: "MalformedJson", "UnsupportedSchema(3)", ...
  std::string diagnostic_name() const;
  bool operator==(const RecordingProtocolError&) const = default;
};

}  // namespace velmora::recording::protocol
