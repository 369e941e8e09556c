#include "recording/recording_event_writer.h"

#include <string>

#include "cli/fd_io.h"

namespace velmora::native::recording {

bool RecordingEventWriter::write_line(std::string_view line) {
  std::string whole(line);
  whole += '\n';
  std::lock_guard lock(mutex_);
  return cli::write_all(fd_, whole);
}

}  // namespace velmora::native::recording
