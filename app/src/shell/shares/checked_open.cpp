#include "shell/shares/checked_open.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace velmora::shell::shares {

std::optional<CheckedFile> open_regular_file(const std::string& path) {
  struct stat named{};
  if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return std::nullopt;
  int raw = -1;
  do {
    raw = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) return std::nullopt;
  core::UniqueFd fd(raw);
  struct stat opened{};
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
      opened.st_ino != named.st_ino) {
    return std::nullopt;
  }
  // Regular files ignore O_NONBLOCK for reads; clearing it keeps later reads
  // plainly blocking should the descriptor ever reach a stream reader.
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return CheckedFile{std::move(fd), static_cast<std::uint64_t>(opened.st_size)};
}

}  // namespace velmora::shell::shares
