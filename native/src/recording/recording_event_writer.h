#pragma once
// Writes recorder event lines, each whole, from any thread of the session.

#include <mutex>
#include <string_view>

namespace velmora::native::recording {

class RecordingEventWriter {
 public:
  explicit RecordingEventWriter(int fd) : fd_(fd) {}

  // Writes `line` and a line feed in one write while holding the lock.
  bool write_line(std::string_view line);

 private:
  const int fd_;
  std::mutex mutex_;  // guards writes to fd_
};

}  // namespace velmora::native::recording
