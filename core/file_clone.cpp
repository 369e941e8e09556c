#include "core/file_clone.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "core/fd_write.h"
#include "core/unique_fd.h"
#include "core/uuid.h"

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

// A second name for the inode fails for good on these; any other failure
// (a file system without hard links, too many links) leaves the copy.
bool link_failure_is_final(int error) { return error == EEXIST || error == ENOENT || error == ENOSPC; }

void sync_folder_of(const std::filesystem::path& file) {
  const UniqueFd folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.get());
}

// Writes a private file beside `to` with `fill`, syncs it and gives it the name
// `to`, never over an item that is there. The temporary never outlives the call.
template <class Fill>
std::expected<void, int> publish_new(const std::filesystem::path& to, Fill fill) {
  const std::filesystem::path temporary =
      to.parent_path() / ("." + to.filename().string() + "." + Uuid::v4().to_string() + ".partial");
  UniqueFd fd(::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(errno);
  int error = 0;
  if (!fill(fd.get())) error = errno != 0 ? errno : EIO;
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  fd.reset();
  if (error == 0 &&
      ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    error = errno;
    // A file system without rename flags still has links, which never replace either.
    if ((error == EINVAL || error == ENOSYS) && ::link(temporary.c_str(), to.c_str()) == 0) error = 0;
  }
  ::unlink(temporary.c_str());
  if (error != 0) return std::unexpected(error);
  sync_folder_of(to);
  return {};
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

std::expected<FileSharing, int> share_file(const std::string& from, const std::string& to) {
  // O_NONBLOCK: a FIFO at the path must not hold the open up (no effect on files).
  const UniqueFd source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!source) return std::unexpected(errno == ELOOP ? EINVAL : errno);
  struct stat st{};
  if (::fstat(source.get(), &st) != 0) return std::unexpected(errno);
  if (!S_ISREG(st.st_mode)) return std::unexpected(EINVAL);
  struct stat taken{};
  if (::lstat(to.c_str(), &taken) == 0) return std::unexpected(EEXIST);

  const std::filesystem::path target(to);
  auto cloned = publish_new(target, [&](int fd) { return ::ioctl(fd, FICLONE, source.get()) == 0; });
  if (cloned) return FileSharing::clone;
  if (cloned.error() == EEXIST) return std::unexpected(EEXIST);

  if (::link(from.c_str(), to.c_str()) == 0) {
    // link() takes a symbolic link itself, not its target: the new name must
    // be the inode checked above, or the source was swapped meanwhile.
    struct stat linked{};
    if (::lstat(to.c_str(), &linked) != 0 || linked.st_dev != st.st_dev || linked.st_ino != st.st_ino) {
      ::unlink(to.c_str());
      return std::unexpected(EINVAL);
    }
    sync_folder_of(target);
    return FileSharing::hard_link;
  }
  if (link_failure_is_final(errno)) return std::unexpected(errno);

  auto copied = publish_new(target, [&](int fd) { return clone_or_copy_file(source.get(), fd); });
  if (!copied) return std::unexpected(copied.error());
  return FileSharing::copy;
}

}  // namespace velmora::core
