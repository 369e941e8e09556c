/*
 * Sends lines to one descriptor: events are encoded first, raw lines get their line feed, and both
 * paths meet in write_whole, which holds the mutex for the entire write_all call.
 */
#include "recording/recording_event_writer.h"

#include <string>

#include "protocol/fd_io.h"

namespace velmora::native::recording {

std::expected<void, RecordingEventWriteError> RecordingEventWriter::write(const RecordingEvent& event) {
  auto line = encoded_line(event);
  // An event that fails to encode puts nothing on the descriptor.
  if (!line) return std::unexpected(RecordingEventWriteError::encoding);
  if (!write_whole(*line)) return std::unexpected(RecordingEventWriteError::output);
  return {};
}

bool RecordingEventWriter::write_line(std::string_view line) {
  std::string whole(line);
  whole += '\n';
  return write_whole(whole);
}

bool RecordingEventWriter::write_whole(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  return protocol::write_all(fd_, bytes);
}

}  // namespace velmora::native::recording
