/*
 * Joins chunks of a byte stream and cuts them at line feeds, holding the unfinished tail in
 * pending_ for the next push.
 */
#include "recording/protocol/line_buffer.h"

namespace velmora::recording::protocol {

std::expected<std::vector<std::string>, RecordingProtocolError> RecordingLineBuffer::push(std::string_view chunk) {
  const std::size_t before = pending_.size();
  pending_.append(chunk);
  std::vector<std::string> lines;
  std::size_t start = 0;
  auto refuse = [&] {
    // Undoing the append is enough, since pending_ is not erased from until all lines have passed.
    pending_.resize(before);
    return std::unexpected(RecordingProtocolError{RecordingProtocolErrorKind::line_too_large});
  };
  while (start < pending_.size()) {
    std::size_t feed = pending_.find('\n', start);
    if (feed == std::string::npos) {
      // The unfinished tail is bounded as well, so input without line feeds cannot grow pending_
      // without end.
      if (pending_.size() - start > kMaxRecordingLineBytes) return refuse();
      break;
    }
    if (feed - start > kMaxRecordingLineBytes) return refuse();
    std::string_view line(pending_.data() + start, feed - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.emplace_back(line);
    start = feed + 1;
  }
  pending_.erase(0, start);
  return lines;
}

}  // namespace velmora::recording::protocol
