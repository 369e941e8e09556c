/*
 * Picks the cache folder from the environment and asks statvfs for the free bytes of its volume,
 * climbing to parent folders while the path does not exist. The environment is read afresh on each
 * call, and no folder is created.
 */
#include "recording/recording_disk_capacity_service.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "core/log.h"

namespace velmora::native::recording {
namespace {

// The empty test must come before front(), which is undefined on an empty string.
bool absolute(const std::optional<std::string>& path) { return path && !path->empty() && path->front() == '/'; }

}  // namespace

std::string cache_folder(const EnvironmentLookup& env) {
  if (auto xdg = env("XDG_CACHE_HOME"); absolute(xdg)) return *xdg;
  if (auto home = env("HOME"); absolute(home)) return *home + "/.cache";
  if (auto tmp = env("TMPDIR"); absolute(tmp)) return *tmp;
  return "/tmp";
}

namespace blocking {

protocol::NativeResult<std::uint64_t> StatvfsDiskCapacityService::available_bytes() const {
  std::string path = cache_folder([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
  // With /home/u/.cache missing, the next rounds try /home/u, then /home, then /.
  for (;;) {
    struct statvfs info {};
    int rc;
    do {
      rc = ::statvfs(path.c_str(), &info);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
      // f_bavail counts blocks of f_frsize bytes; the product is taken in 128 bits and capped at
      // the uint64_t maximum.
      const unsigned __int128 bytes = static_cast<unsigned __int128>(info.f_bavail) * info.f_frsize;
      if (bytes > std::numeric_limits<std::uint64_t>::max()) return std::numeric_limits<std::uint64_t>::max();
      return static_cast<std::uint64_t>(bytes);
    }
    // Saved at once, since later calls may overwrite errno.
    const int error = errno;
    if ((error != ENOENT && error != ENOTDIR) || path == "/") {
      core::log::line("disk-capacity-failed", {{"call", "statvfs"}, {"errno", std::to_string(error)}});
      return std::unexpected(protocol::NativeFailure{protocol::UnexpectedError{"statvfs failed"}});
    }
    const auto slash = path.find_last_of('/');
    // A slash at position 0 means the parent is the root; substr would give an empty path there.
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
}

}  // namespace blocking
}  // namespace velmora::native::recording
