/*
 * Repeats write(2) until the buffer is used up, moving past what each call took; a size of zero
 * succeeds without a call.
 */
#include "core/fd_write.h"

#include <unistd.h>

#include <cerrno>

namespace velmora::core {

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace velmora::core
