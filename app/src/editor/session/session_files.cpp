/*
 * Wraps POSIX calls so that a failure comes back as a SessionResult instead of a bare errno. Calls
 * that a signal can interrupt go through one retry helper, and unexpected errors pass through one
 * function that logs them and builds the Io error. The atomic write builds on both: it fills a
 * temp file, syncs it, renames it over the target and then syncs the folder, and that order is
 * what keeps the target whole.
 */
#include "editor/session/session_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/log.h"
#include "core/unique_fd.h"

namespace velmora::editor::session::files {

namespace {

using K = VideoEditSessionErrorKind;

// Takes errno as an argument so that the value is fixed before logging or cleanup runs, since
// either may overwrite errno.
std::unexpected<VideoEditSessionError> io_failure(std::string_view call, int error) {
  core::log::line("editor-session-io", {{"call", std::string(call)}, {"errno", std::to_string(error)}});
  return session_error(K::Io, error);
}

template <class F>
auto retry(F&& call) {
  // Typed by the call itself, so the same helper serves open (int) and read or write (ssize_t). A
  // negative result with another errno ends the loop and leaves errno for the caller.
  decltype(call()) r;
  do {
    r = call();
  } while (r < 0 && errno == EINTR);
  return r;
}

SessionResult<void> sync(int fd) {
  if (retry([&] { return ::fsync(fd); }) != 0) return io_failure("fsync", errno);
  return {};
}

}  // namespace

SessionResult<struct stat> look_up(const std::filesystem::path& path, Follow follow) {
  struct stat st {};
  int r = retry([&] { return follow == Follow::links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st); });
  if (r != 0) {
    if (errno == ENOENT) return session_error(K::Missing);
    return io_failure(follow == Follow::links ? "stat" : "lstat", errno);
  }
  return st;
}

SessionResult<std::string> read_file(const std::filesystem::path& path, std::size_t limit) {
  // O_NOFOLLOW refuses a link in the last path component and reports it as ELOOP, which is mapped
  // below to a wrong file type rather than an I/O error.
  core::UniqueFd fd(retry([&] { return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }));
  if (!fd) {
    if (errno == ELOOP) return session_error(K::UnexpectedFileType);
    return io_failure("open", errno);
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = retry([&] { return ::read(fd.get(), buf, sizeof buf); });
    if (n < 0) return io_failure("read", errno);
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    // Tested after each append, so memory use can pass the limit by at most one 65536-byte buffer.
    // A file of exactly `limit` bytes is accepted.
    if (out.size() > limit) return session_error(K::TooLarge);
  }
  return out;
}

SessionResult<void> write_atomic_project(const std::filesystem::path& temp, const std::filesystem::path& target,
                                         const std::filesystem::path& folder, std::string_view bytes) {
  // A temp file left by an interrupted write; anything else there (a link, a
  // folder) makes the exclusive create below fail instead of being followed.
  struct stat st {};
  if (::lstat(temp.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(temp.c_str());

  core::UniqueFd fd(
      retry([&] { return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); }));
  if (!fd) return io_failure("open", errno);

  auto fail = [&](std::string_view call, int error) {
    // Closes before unlinking. After a failed close the descriptor has already been released, so
    // the reset has nothing left to close.
    fd.reset();
    ::unlink(temp.c_str());
    return io_failure(call, error);
  };
  std::size_t written = 0;
  // write may take fewer bytes than offered, so the loop continues from the count reached. Empty
  // input skips it and yields an empty file.
  while (written < bytes.size()) {
    ssize_t n = retry([&] { return ::write(fd.get(), bytes.data() + written, bytes.size() - written); });
    if (n < 0) return fail("write", errno);
    written += static_cast<std::size_t>(n);
  }
  // The data must be on disk before the rename, or a power loss could leave the new name pointing
  // at missing content.
  if (retry([&] { return ::fsync(fd.get()); }) != 0) return fail("fsync", errno);
  // Not retried: on Linux the descriptor is gone even after EINTR, and a second close could hit a
  // number already reused by another thread. The release keeps UniqueFd from closing it again.
  if (::close(fd.release()) != 0 && errno != EINTR) return fail("close", errno);
  if (retry([&] { return ::rename(temp.c_str(), target.c_str()); }) != 0) {
    // Saved first because unlink may change errno.
    int error = errno;
    ::unlink(temp.c_str());
    return io_failure("rename", error);
  }

  core::UniqueFd dir(retry([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!dir) return io_failure("open", errno);
  return sync(dir.get());
}

// An existing entry of any type counts as success, so a caller that needs a real folder must look
// at it afterwards.
SessionResult<void> make_folder(const std::filesystem::path& path) {
  // Private, as the session folder around it: exports of a recording are the user's alone.
  if (retry([&] { return ::mkdir(path.c_str(), 0700); }) != 0 && errno != EEXIST) return io_failure("mkdir", errno);
  return {};
}

}  // namespace velmora::editor::session::files
