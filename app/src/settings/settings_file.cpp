/*
 * Wraps the POSIX calls with which the settings store reads, replaces and sets aside its files.
 * Failures pass through one helper that logs them and returns the call's name with its errno, so
 * callers can tell one cause from another. Writing goes to a temporary neighbour first, which is
 * synced and closed before a rename puts it in the target's place.
 */
#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/log.h"
#include "core/unique_fd.h"

namespace velmora::settings::file {

namespace {

// The default argument reads errno at the call, before logging can overwrite it. Checks that fail
// without a failing system call pass their own code, such as ENOTDIR. The result keeps only a view
// of `call`, so callers pass string literals.
std::unexpected<FileFailure> failed(std::string_view call, const std::filesystem::path& path, int error = errno) {
  core::log::line("settings-file-failed",
                  {{"call", std::string(call)}, {"path", path.string()}, {"errno", std::strerror(error)}});
  return std::unexpected(FileFailure{call, error});
}

template <class F>
auto retry_eintr(F call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

FileResult<> sync_fd(int fd, const std::filesystem::path& path) {
  if (retry_eintr([&] { return ::fsync(fd); }) != 0) return failed("fsync", path);
  return {};
}

// write may take fewer bytes than offered, so the loop continues with the rest: if 6 of 10 bytes
// are taken, the next call offers the last 4.
FileResult<> write_all(int fd, std::string_view bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    const ssize_t written = retry_eintr([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (written < 0) return failed("write", path);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

FileResult<> create_folders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  // For /a/b the loop tries "/", "/a" and "/a/b". Existing levels answer EEXIST and are then
  // checked with stat, which follows links, so a link to a folder passes.
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) == 0) continue;
    if (errno != EEXIST) return failed("mkdir", partial);
    struct stat info {};
    if (::stat(partial.c_str(), &info) != 0) return failed("stat", partial);
    if (!S_ISDIR(info.st_mode)) return failed("mkdir", partial, ENOTDIR);
  }
  return {};
}

FileResult<std::optional<std::string>> read_file(const std::filesystem::path& path) {
  core::UniqueFd fd(retry_eintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!fd) {
    // Only a missing name counts as no file. Any other error must stay a failure, or the store
    // would take an unreadable file for a first start and write defaults over it.
    if (errno == ENOENT) return std::optional<std::string>{};
    return failed("open", path);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return failed("fstat", path);
  // Opening a folder read-only succeeds, so the type is checked on the open descriptor. No call
  // failed here, hence the explicit codes.
  if (!S_ISREG(info.st_mode)) return failed("open", path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t n = retry_eintr([&] { return ::read(fd.get(), buffer, sizeof buffer); });
    if (n < 0) return failed("read", path);
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return std::optional<std::string>{std::move(content)};
}

FileResult<> write_atomically(const std::filesystem::path& target, std::string_view bytes) {
  const std::filesystem::path temporary = target.string() + ".tmp";
  // A bare file name has an empty parent, which stands for the current folder and could not be
  // opened as it is.
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  // A temporary file left by a crashed write would block the exclusive create.
  // Whatever else sits in its place (a folder) makes the create fail below.
  ::unlink(temporary.c_str());
  {
    core::UniqueFd fd(retry_eintr([&] {
      return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }));
    if (!fd) return failed("open", temporary);
    if (auto r = write_all(fd.get(), bytes, temporary); !r) return r;
    if (auto r = sync_fd(fd.get(), temporary); !r) return r;
    // release gives up ownership first, so the destructor does not close the same number again.
    // Close is not retried on EINTR because Linux has freed the descriptor by then. Its errors are
    // checked before the rename, while the target is still the old file.
    if (::close(fd.release()) != 0) return failed("close", temporary);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) return failed("rename", target);
  core::UniqueFd dir(retry_eintr([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!dir) return failed("open", folder);
  return sync_fd(dir.get(), folder);
}

FileResult<> replace_by_rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  // A removal that fails ends the move here, and `from` keeps its name.
  if (auto r = remove_file(to); !r) return r;
  if (::rename(from.c_str(), to.c_str()) != 0) return failed("rename", to);
  return {};
}

FileResult<> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return failed("unlink", path);
  return {};
}

}  // namespace velmora::settings::file
