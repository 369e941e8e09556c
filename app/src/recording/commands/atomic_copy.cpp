/*
 * Replaces a destination file by filling a temporary file beside it and renaming that into place.
 * Data passes from the source descriptor through a small buffer to the temporary one, and each
 * failure leaves through one helper that builds the error. An object on the stack owns the
 * temporary name and descriptor, so an early return cleans up by itself. The order write, flush,
 * close, rename matters: the destination name is switched only once the bytes have been flushed.
 */
#include "recording/commands/atomic_copy.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <string_view>

#include "core/fd_write.h"
#include "core/log.h"
#include "core/path_components.h"
#include "core/unique_fd.h"

namespace velmora::recording::commands::blocking {

namespace {

using velmora::bridge::PublicErrorCode;

constexpr std::size_t kCopyBuffer = 8 * 1024;
// Only a name collision draws again; this bound keeps a folder full of
// colliding names from looping for ever.
constexpr int kNameAttempts = 64;

// Callers pass errno as an argument, so it is read before the log call or the removal of the
// temporary file can change it. Without a call name nothing is logged, as in the two folder
// checks.
std::unexpected<CommandError> failed(const char* message, const char* call = nullptr, int err = 0) {
  if (call != nullptr) core::log::line("recording_copy_failed", {{"call", call}, {"errno", std::to_string(err)}});
  return std::unexpected(CommandError(PublicErrorCode::output_failed, message, true));
}

// Six characters drawn from letters and digits; false when the kernel's random
// source gives nothing.
bool random_suffix(std::string& out) {
  static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::array<unsigned char, 6> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  out.clear();
  // The remainder picks the character: byte 200 gives 200 % 62 = 14, which is 'o'.
  for (unsigned char b : bytes) out += kAlphabet[b % kAlphabet.size()];
  return true;
}


bool copy_all(int from, int to) {
  std::array<char, kCopyBuffer> buffer;
  for (;;) {
    ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    if (!core::write_all(to, buffer.data(), static_cast<std::size_t>(n))) return false;
  }
}

// The folder that holds `path`, from its names; none for "/" or a relative path
// without a folder.
std::optional<std::string> parent_folder(std::string_view path) {
  core::PathComponents components = core::path_components(path);
  if (components.names.empty() || (!components.absolute && components.names.size() == 1)) return std::nullopt;
  // The names a, b and c.mp4 of "/a/b/c.mp4" give "/a/b"; for "/c.mp4" the loop adds nothing and
  // "/" remains.
  std::string folder = components.absolute ? "/" : "";
  for (std::size_t i = 0; i + 1 < components.names.size(); ++i) {
    if (i > 0) folder += '/';
    folder += components.names[i];
  }
  return folder;
}

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  ~TemporaryFile() {
    if (!path.empty()) ::unlink(path.c_str());
  }
  std::string path;
  core::UniqueFd fd;
};

}  // namespace

CommandResult<void> copy_atomically(const std::filesystem::path& source, const std::filesystem::path& destination) {
  auto folder = parent_folder(destination.native());
  if (!folder) return failed("The recording destination directory is invalid.");
  struct stat st{};
  if (::stat(folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return failed("The recording destination directory does not exist.");
  }

  // Opened before the temporary file is made, so an unreadable source leaves nothing to remove.
  core::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return failed("The completed recording file could not be read.", "open", errno);

  TemporaryFile temporary;
  std::string suffix;
  int err = 0;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    if (!random_suffix(suffix)) {
      err = errno;
      break;
    }
    std::string candidate = *folder + (*folder == "/" ? "" : "/") + ".tmp" + suffix;
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      temporary.fd.reset(fd);
      temporary.path = std::move(candidate);
      break;
    }
    err = errno;
    // EEXIST and EINTR lead to a fresh suffix; another error, such as a folder without write
    // permission, would meet the next name too. After 64 collisions err still holds EEXIST for the
    // report below.
    if (err != EEXIST && err != EINTR) break;
  }
  if (!temporary.fd) return failed("A temporary recording output could not be created.", "open", err);
  // The process's file mode mask may only take bits away; owner read and write
  // are what the copy must keep.
  if (::fchmod(temporary.fd.get(), 0600) != 0) {
    return failed("A temporary recording output could not be created.", "fchmod", errno);
  }

  if (!copy_all(in.get(), temporary.fd.get())) return failed("The recording could not be written.", "write", errno);
  int rc;
  do {
    rc = ::fsync(temporary.fd.get());
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return failed("The recording could not be flushed to disk.", "fsync", errno);
  // release() gives up ownership, so the destructor cannot close the same number again. On Linux a
  // close that reports EINTR has already freed the descriptor, so it is not retried.
  if (::close(temporary.fd.release()) != 0 && errno != EINTR) {
    return failed("The recording could not be flushed to disk.", "close", errno);
  }
  if (::rename(temporary.path.c_str(), destination.c_str()) != 0) {
    return failed("The recording destination could not be replaced.", "rename", errno);
  }
  // An empty path disarms the destructor, which could otherwise unlink a file that has since been
  // given the same temporary name.
  temporary.path.clear();
  return {};
}

}  // namespace velmora::recording::commands::blocking
