#include "editor/commands/render_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <string>

#include "core/fd_write.h"
#include "core/log.h"
#include "core/unique_fd.h"
#include "editor/commands/random_name.h"

namespace velmora::editor::commands::blocking {

namespace {

constexpr std::size_t kCopyBuffer = 8192;
constexpr int kNameAttempts = 64;

std::unexpected<CommandError> failed(const char* call, int err) {
  core::log::line("editor_render_copy_failed", {{"call", call}, {"errno", std::to_string(err)}});
  return std::unexpected(edit_export_error());
}


// Streams `in` into `out`; the number of bytes copied, or -1.
long long copy_stream(int in, int out) {
  std::array<std::byte, kCopyBuffer> buffer;
  long long copied = 0;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return copied;
    if (!core::write_all(out, buffer.data(), static_cast<std::size_t>(n))) return -1;
    copied += n;
  }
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
  if (folder.empty() || destination.filename().empty()) return std::unexpected(edit_export_error());

  core::UniqueFd in(::open(render.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return failed("open", errno);
  struct stat source {};
  if (::fstat(in.get(), &source) != 0) return failed("fstat", errno);
  if (!S_ISREG(source.st_mode)) return failed("fstat", EINVAL);

  TemporaryFile temporary;
  for (int attempt = 0; attempt < kNameAttempts && !temporary.fd; ++attempt) {
    const std::filesystem::path candidate = folder / (".tmp" + random_name_part());
    temporary.fd.reset(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (temporary.fd) temporary.path = candidate;
    else if (errno != EEXIST && errno != EINTR) break;
  }
  if (!temporary.fd) return failed("open", errno);

  const long long copied = copy_stream(in.get(), temporary.fd.get());
  if (copied < 0) return failed("write", errno);
  if (copied != static_cast<long long>(source.st_size)) return failed("read", EIO);
  if (fsync_retrying(temporary.fd.get()) != 0) return failed("fsync", errno);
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
