/*
 * Puts new content under a file name by filling a temporary file and renaming it into place.
 * write_file and copy_file differ in the callback they hand to replace, which owns the temporary
 * file and runs the steps in order: create, fill, flush, close, rename, flush the folder. When a
 * step fails, its call and errno are logged and the caller gets the error value for that step.
 */
#include "core/atomic_write.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <string_view>

#include "core/log.h"
#include "core/unique_fd.h"

namespace velmora::core::atomic_write {

namespace {

constexpr std::size_t kCopyBuffer = 8192;
constexpr int kNameAttempts = 64;

// Takes errno as an argument because cleanup and logging make calls that can overwrite the global
// one.
std::unexpected<AtomicWriteError> failed(AtomicWriteError error, const char* call, int err) {
  log::line("atomic_write_failed", {{"call", call}, {"errno", std::to_string(err)}});
  return std::unexpected(error);
}

std::string random_suffix() {
  static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::array<unsigned char, 6> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  std::string out;
  // 256 is 4 * 62 + 8, so the first eight letters come up slightly more often. That does no harm
  // here: a name only has to be unlikely to clash, and O_EXCL turns down one that exists.
  for (unsigned char b : bytes) out += kAlphabet[b % kAlphabet.size()];
  return out;
}

// A single write may take only part of the data: of 10 bytes it may accept 4, and the next round
// offers the other 6. On false, errno still holds the reason, which replace logs.
bool write_all(int fd, const std::byte* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int fsync_retrying(int fd) {
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// Creates the temporary file, lets `fill` write into it, then flushes, renames
// and flushes the folder. The temporary file is unlinked on every failure
// before the rename.
std::expected<void, AtomicWriteError> replace(const std::string& destination,
                                              const std::function<bool(int fd)>& fill) {
  auto slash = destination.rfind('/');
  if (slash == std::string::npos || slash + 1 == destination.size()) {
    return std::unexpected(AtomicWriteError::no_parent_folder);
  }
  // For "/a.txt" the slash is at 0 and the substring would be empty, so the root is named
  // explicitly.
  const std::string folder = slash == 0 ? "/" : destination.substr(0, slash);

  std::string temporary;
  UniqueFd file;
  for (int attempt = 0; attempt < kNameAttempts && !file; ++attempt) {
    temporary = folder + (folder == "/" ? "" : "/") + ".tmp" + random_suffix();
    file.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // A taken name or an interrupted open is worth another try with a fresh suffix. Other errors,
    // such as a missing folder, would only repeat, so the loop stops with errno intact for the
    // log.
    if (!file && errno != EEXIST && errno != EINTR) break;
  }
  if (!file) return failed(AtomicWriteError::create_temporary, "open", errno);

  // Callers pass errno by value, so it is read before the close and unlink in here can change it.
  auto abandon = [&](AtomicWriteError error, const char* call, int err) {
    file.reset();
    ::unlink(temporary.c_str());
    return failed(error, call, err);
  };

  if (!fill(file.get())) return abandon(AtomicWriteError::write, "write", errno);
  if (fsync_retrying(file.get()) != 0) return abandon(AtomicWriteError::sync, "fsync", errno);
  // release() gives up ownership first, so the descriptor is not closed a second time by its
  // owner. Linux has already freed the descriptor when close reports EINTR, and the content was
  // flushed above, so that case counts as success.
  if (::close(file.release()) != 0 && errno != EINTR) {
    int err = errno;
    ::unlink(temporary.c_str());
    return failed(AtomicWriteError::sync, "close", err);
  }
  if (::rename(temporary.c_str(), destination.c_str()) != 0) {
    int err = errno;
    ::unlink(temporary.c_str());
    return failed(AtomicWriteError::rename, "rename", err);
  }

  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return failed(AtomicWriteError::sync_folder, "open", errno);
  if (fsync_retrying(dir.get()) != 0) return failed(AtomicWriteError::sync_folder, "fsync", errno);
  return {};
}

}  // namespace

const char* message(AtomicWriteError error) {
  switch (error) {
    case AtomicWriteError::no_parent_folder: return "the destination has no parent folder";
    case AtomicWriteError::open_source: return "the source file could not be opened";
    case AtomicWriteError::create_temporary: return "no temporary file could be created";
    case AtomicWriteError::write: return "the new content could not be written";
    case AtomicWriteError::sync: return "the new content could not be flushed";
    case AtomicWriteError::rename: return "the destination could not be replaced";
    case AtomicWriteError::sync_folder: return "the destination folder could not be flushed";
  }
  // Reached only by a value that matches no enumerator.
  return "the file could not be written";
}

std::expected<void, AtomicWriteError> write_file(const std::string& destination, std::span<const std::byte> bytes) {
  return replace(destination, [&](int fd) { return write_all(fd, bytes.data(), bytes.size()); });
}

std::expected<void, AtomicWriteError> copy_file(const std::string& source, const std::string& destination) {
  // Checked before the source is opened, so a bare file name is reported as such even when the
  // source is missing too. A destination ending in a slash is caught later, in replace.
  if (destination.rfind('/') == std::string::npos) return std::unexpected(AtomicWriteError::no_parent_folder);
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return failed(AtomicWriteError::open_source, "open", errno);
  return replace(destination, [&](int fd) {
    std::array<std::byte, kCopyBuffer> buffer;
    for (;;) {
      ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // End of file is the only successful way out; an empty source gets here at once and produces
      // an empty destination.
      if (n == 0) return true;
      if (!write_all(fd, buffer.data(), static_cast<std::size_t>(n))) return false;
    }
  });
}

}  // namespace velmora::core::atomic_write
