#include "core/file_clone.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/fd_write.h"

namespace velmora::core {
namespace {

// The kernel refuses copy_file_range between some file systems (across
// mounts of different kinds) and on some old ones; those are read and
// written here instead.
bool kernel_copy_refused(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

bool read_write_copy(int from, int to, off_t from_at) {
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    const ssize_t n = ::pread(from, buffer.data(), buffer.size(), from_at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!write_all(to, buffer.data(), static_cast<std::size_t>(n))) return false;
    from_at += n;
  }
}

}  // namespace

bool clone_or_copy_file(int from, int to) {
  if (::ioctl(to, FICLONE, from) == 0) return true;
  struct stat st{};
  if (::fstat(from, &st) != 0) return false;
  if (::ftruncate(to, 0) != 0 || ::lseek(to, 0, SEEK_SET) < 0) return false;
  off_t in_at = 0;
  while (in_at < st.st_size) {
    const ssize_t n = ::copy_file_range(from, &in_at, to, nullptr, static_cast<size_t>(st.st_size - in_at), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && in_at == 0 && kernel_copy_refused(errno)) return read_write_copy(from, to, 0);
    if (n <= 0) return false;
  }
  return true;
}

}  // namespace velmora::core
