/*
 * Callbacks that let FFmpeg write and seek on a plain descriptor, turning errno into FFmpeg's
 * negative error codes.
 */
#include "linux/media/fd_avio.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace velmora::native::linux_platform::media {

int write_to_fd(void* opaque, std::uint8_t* data, int size) {
  const int fd = *static_cast<int*>(opaque);
  int done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, static_cast<std::size_t>(size - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return AVERROR(errno);
    }
    // Without this a write that makes no progress would loop forever.
    if (n == 0) return AVERROR(EIO);
    done += static_cast<int>(n);
  }
  return size;
}

std::int64_t seek_fd(void* opaque, std::int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  if (whence == AVSEEK_SIZE) {
    // The size is found by moving to the end, so the position is put back for the next write.
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    const off_t end = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, here, SEEK_SET);
    return end;
  }
  // AVSEEK_FORCE is FFmpeg's own flag, which lseek would reject.
  const off_t at = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : at;
}

}  // namespace velmora::native::linux_platform::media
