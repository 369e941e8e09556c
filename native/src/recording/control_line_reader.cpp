#include "recording/control_line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "recording/recording_control.h"

namespace velmora::native::recording {

std::optional<std::string> ControlLineReader::take_line() {
  const std::size_t end = pending_.find('\n');
  if (end == std::string::npos) return std::nullopt;
  std::string line = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  return line;
}

std::expected<std::optional<std::string>, ControlReadError> ControlLineReader::next_or_woken(int also_wake_fd) {
  for (;;) {
    if (auto line = take_line()) {
      if (line->size() > kMaxControlLineBytes) return std::unexpected(ControlReadError::lineTooLarge);
      return line;
    }
    if (pending_.size() > kMaxControlLineBytes) return std::unexpected(ControlReadError::lineTooLarge);
    if (input_ended_) {
      if (pending_.empty()) return std::optional<std::string>{};
      std::string last = std::move(pending_);
      pending_.clear();
      return std::optional<std::string>{std::move(last)};
    }

    // A negative descriptor is left out by poll().
    pollfd fds[3] = {{input_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}, {also_wake_fd, POLLIN, 0}};
    const int ready = ::poll(fds, 3, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ControlReadError::readFailed);
    }
    // A signalled stop is the end of the input, whatever is still queued.
    if (fds[1].revents != 0 || fds[2].revents != 0) return std::optional<std::string>{};
    if (fds[0].revents == 0) continue;

    // Never more than the limit allows past what is pending, so the buffer
    // stays within one line's limit plus one byte.
    char buffer[4096];
    const std::size_t room = kMaxControlLineBytes + 1 - pending_.size();
    const ssize_t n = ::read(input_fd_, buffer, room < sizeof buffer ? room : sizeof buffer);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::unexpected(ControlReadError::readFailed);
    }
    if (n == 0) {
      input_ended_ = true;
      continue;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace velmora::native::recording
