#pragma once
// Cuts the recorder's standard output into lines.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "recording/protocol/protocol_error.h"

namespace velmora::recording::protocol {

// The longest line either side of the recorder protocol accepts, counting a
// carriage return before the line feed.
inline constexpr std::size_t kMaxRecordingLineBytes = 65'536;

class RecordingLineBuffer {
 public:
  // The lines this chunk completed, without their line ends; empty lines are
  // skipped. On LineTooLarge no line of the chunk is returned and the pending
  // bytes stay as they were before the call.
  std::expected<std::vector<std::string>, RecordingProtocolError> push(std::string_view chunk);

  // Bytes received after the last line feed; never decoded.
  bool has_pending() const { return !pending_.empty(); }

 private:
  std::string pending_;
};

}  // namespace velmora::recording::protocol
