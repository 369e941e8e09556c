#pragma once
// Writes recorder event lines, each whole, from any thread of the session. The
// session and the health monitor share one writer, so lines never interleave.

#include <expected>
#include <mutex>
#include <string_view>

#include "recording/recording_events.h"

namespace velmora::native::recording {

enum class RecordingEventWriteError { encoding, output };

class RecordingEventWriter {
 public:
  explicit RecordingEventWriter(int fd) : fd_(fd) {}

  // Encodes outside the lock, then writes the line while holding it. Nothing
  // is buffered: a line that could not be written is lost.
  std::expected<void, RecordingEventWriteError> write(const RecordingEvent& event);

  // Writes `line` and a line feed in one write while holding the lock.
  bool write_line(std::string_view line);

 private:
  bool write_whole(std::string_view bytes);

  const int fd_;
  std::mutex mutex_;  // guards writes to fd_
};

}  // namespace velmora::native::recording
