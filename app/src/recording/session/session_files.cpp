/*
 * Gives the session code durable writes and bounded reads on POSIX files. The write path runs
 * through the replaceable SessionFileSystem, while look-ups, reads and the clean-up unlink call
 * the system directly. replace_file ties the helpers together: write_all, full_sync, rename, then
 * sync_folder. Failures travel in errno, so it has to be read before another call can change it.
 */
#include "recording/session/session_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace velmora::recording::session {
namespace {
SessionFileSystem g_real;
SessionFileSystem* g_current = &g_real;
}  // namespace

int SessionFileSystem::open(const char* path, int flags, mode_t mode) { return ::open(path, flags | O_CLOEXEC, mode); }
ssize_t SessionFileSystem::write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int SessionFileSystem::fsync(int fd) { return ::fsync(fd); }
int SessionFileSystem::rename(const char* from, const char* to) { return ::rename(from, to); }
int SessionFileSystem::ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }

SessionFileSystem& SessionFileSystem::current() { return *g_current; }
// Keeps the bare pointer and takes no ownership, so an installed object must outlive its use.
void SessionFileSystem::install(SessionFileSystem* fs) { g_current = fs != nullptr ? fs : &g_real; }

std::expected<Entry, int> look_at(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) {
    // ENOTDIR means that a parent in the path is not a folder, so the entry cannot exist and
    // counts as missing, like ENOENT.
    if (errno == ENOENT || errno == ENOTDIR) return Entry{};
    return std::unexpected(errno);
  }
  Entry e;
  e.size = static_cast<std::uint64_t>(st.st_size);
  if (S_ISREG(st.st_mode)) e.type = EntryType::regular;
  else if (S_ISDIR(st.st_mode)) e.type = EntryType::directory;
  else if (S_ISLNK(st.st_mode)) e.type = EntryType::symlink;
  else e.type = EntryType::other;
  return e;
}

bool full_sync(int fd) {
  while (SessionFileSystem::current().fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool sync_folder(const std::string& folder) {
  core::UniqueFd fd(SessionFileSystem::current().open(folder.c_str(), O_RDONLY | O_DIRECTORY, 0));
  if (!fd) return false;
  return full_sync(fd.get());
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = SessionFileSystem::current().write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write of zero bytes makes no progress and sets no errno. EIO ends the loop and gives the
    // caller a real error to report.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::expected<void, int> replace_file(const std::string& folder, const std::string& temp, const std::string& target,
                                      std::string_view bytes) {
  auto& fs = SessionFileSystem::current();
  // When the temporary name is already taken, O_EXCL fails here and the return comes before the
  // clean-up, so the file that was there is not unlinked.
  int fd = fs.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, kFileMode);
  if (fd < 0) return std::unexpected(errno);
  core::UniqueFd owned(fd);
  int err = 0;
  bool renamed = false;
  if (!write_all(fd, bytes) || !full_sync(fd)) {
    err = errno;
  } else {
    owned.reset();
    if (fs.rename(temp.c_str(), target.c_str()) != 0) {
      err = errno;
    } else {
      renamed = true;
      // The new content already stands under the target name, so a failed folder sync is reported
      // although the replacement is visible.
      if (!sync_folder(folder)) err = errno;
    }
  }
  if (err == 0) return {};
  if (!renamed) ::unlink(temp.c_str());
  return std::unexpected(err);
}

std::optional<std::string> read_small_file(const std::string& path, std::uint64_t limit) {
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > limit)
    return std::nullopt;
  std::string out;
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file became shorter than fstat said. The caller gets nothing rather than a
    // text padded with the zero bytes resize put there.
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace velmora::recording::session
