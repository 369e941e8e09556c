/*
 * Makes one open file a copy of another, sharing extents if the file system can and otherwise
 * copying inside the kernel.
 */
#include "linux/file_clone.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velmora::native::linux_platform {

bool clone_or_copy_file(int from, int to) {
  if (::ioctl(to, FICLONE, from) == 0) return true;
  struct stat st{};
  if (::fstat(from, &st) != 0) return false;
  // The copy writes at the descriptor's own offset, so that has to be back at the start.
  if (::ftruncate(to, 0) != 0 || ::lseek(to, 0, SEEK_SET) < 0) return false;
  off_t in_at = 0;
  while (in_at < st.st_size) {
    const ssize_t n = ::copy_file_range(from, &in_at, to, nullptr, static_cast<size_t>(st.st_size - in_at), 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the source ended before the size read earlier; failing here also keeps the loop
    // from spinning.
    if (n <= 0) return false;
  }
  return true;
}

}  // namespace velmora::native::linux_platform
