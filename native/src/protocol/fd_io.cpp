/*
 * Wraps write and read in loops so that a signal interruption is not taken for a failure.
 */
#include "protocol/fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace velmora::native::protocol {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take fewer bytes than offered; the loop continues with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

ssize_t read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n < 0 ? -1 : n;
  }
}

}  // namespace velmora::native::protocol
