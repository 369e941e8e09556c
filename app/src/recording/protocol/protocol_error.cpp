/*
 * Gives each protocol error the fixed name that diagnostic lines show; only the unsupported schema
 * adds a value, its version number.
 */
#include "recording/protocol/protocol_error.h"

namespace velmora::recording::protocol {

std::string RecordingProtocolError::diagnostic_name() const {
  switch (kind) {
    case RecordingProtocolErrorKind::line_too_large: return "LineTooLarge";
    case RecordingProtocolErrorKind::malformed_json: return "MalformedJson";
    case RecordingProtocolErrorKind::unsupported_schema: return "UnsupportedSchema(" + std::to_string(schema_version) + ")";
    case RecordingProtocolErrorKind::stale_session: return "StaleSession";
    case RecordingProtocolErrorKind::unsafe_path: return "UnsafePath";
    case RecordingProtocolErrorKind::invalid_payload: return "InvalidPayload";
    case RecordingProtocolErrorKind::encoding: return "Encoding";
  }
  // Reached only by a value outside the enumerators, since each of them returns from the switch.
  return "MalformedJson";
}

}  // namespace velmora::recording::protocol
