/*
 * Puts a finished render at its destination by writing a temporary file in the same folder and
 * renaming it into place. TemporaryFile owns both the descriptor and the name, so an early return
 * closes and deletes the unfinished copy. Each failing step goes through failed, which logs the
 * call and errno but gives the caller one common export error.
 */
#include "editor/commands/render_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/file_clone.h"
#include "core/log.h"
#include "core/unique_fd.h"
#include "editor/commands/random_name.h"

namespace velmora::editor::commands::blocking {

namespace {

constexpr int kNameAttempts = 64;

std::unexpected<CommandError> failed(const char* call, int err) {
  core::log::line("editor_render_copy_failed", {{"call", call}, {"errno", std::to_string(err)}});
  return std::unexpected(edit_export_error());
}

int fsync_retrying(int fd) {
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// Removes the temporary file unless it has been renamed into place.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // A path is set only once this run has created the file, so a failed create deletes nothing.
  ~TemporaryFile() {
    fd.reset();
    if (!path.empty()) ::unlink(path.c_str());
  }
  void keep() { path.clear(); }

  std::filesystem::path path;
  core::UniqueFd fd;
};

}  // namespace

std::expected<void, CommandError> copy_render_atomically(const std::filesystem::path& render,
                                                         const std::filesystem::path& destination) {
  const std::filesystem::path folder = destination.parent_path();
  // A bare name such as "video.mp4" has no folder to hold the temporary file, and a path ending in
  // a slash has no file name.
  if (folder.empty() || destination.filename().empty()) return std::unexpected(edit_export_error());

  core::UniqueFd in(::open(render.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return failed("open", errno);
  struct stat source {};
  if (::fstat(in.get(), &source) != 0) return failed("fstat", errno);
  if (!S_ISREG(source.st_mode)) return failed("fstat", EINVAL);

  TemporaryFile temporary;
  // A taken name or an interrupt leads to a new random name, up to 64 tries; other errors end the
  // loop at once.
  for (int attempt = 0; attempt < kNameAttempts && !temporary.fd; ++attempt) {
    const std::filesystem::path candidate = folder / (".tmp" + random_name_part());
    temporary.fd.reset(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (temporary.fd) temporary.path = candidate;
    else if (errno != EEXIST && errno != EINTR) break;
  }
  if (!temporary.fd) return failed("open", errno);

  // A clone shares the render's extents where the file system can; elsewhere
  // the kernel copies without a trip through this process.
  if (!core::clone_or_copy_file(in.get(), temporary.fd.get())) return failed("copy_file_range", errno);
  struct stat copied {};
  if (::fstat(temporary.fd.get(), &copied) != 0) return failed("fstat", errno);
  if (copied.st_size != source.st_size) return failed("read", EIO);
  if (fsync_retrying(temporary.fd.get()) != 0) return failed("fsync", errno);
  // release() gives up ownership first, so the destructor cannot close the same descriptor number
  // twice. On Linux the descriptor is gone even after EINTR, so that counts as closed.
  if (::close(temporary.fd.release()) != 0 && errno != EINTR) return failed("close", errno);

  if (::rename(temporary.path.c_str(), destination.c_str()) != 0) return failed("rename", errno);
  temporary.keep();

  struct stat written {};
  if (::lstat(destination.c_str(), &written) != 0) return failed("lstat", errno);
  if (!S_ISREG(written.st_mode) || written.st_size != source.st_size) return failed("lstat", EIO);

  core::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) fsync_retrying(dir.get());
  return {};
}

}  // namespace velmora::editor::commands::blocking
