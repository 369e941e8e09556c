/*
 * Gives a scrolling capture its first frame by placing the original screenshot under the frame's
 * own path and returning its pixel size. The size comes from the file's header, so the image is
 * not decoded. A hard link is tried first; if that fails, the bytes are copied to a temporary file
 * that is then renamed. Neither way replaces a file already at the destination.
 */
#include "capture/scrolling/frame_copy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <string_view>

#include "capture/scrolling/store.h"
#include "capture/session/image_checks.h"
#include "core/unique_fd.h"
#include "core/uuid.h"

namespace velmora::capture::scrolling::blocking {

namespace {

using bridge::CommandError;

constexpr std::string_view kInvalidOriginal = "The original screenshot is invalid.";
constexpr std::string_view kFrameUnavailable = "The scrolling screenshot frame is unavailable.";

std::unexpected<CommandError> fail(std::string_view message) { return std::unexpected(scroll_error(std::string(message))); }

// Refuses a symbolic link as the last part of the path, and retries when a signal interrupts the
// open.
int open_read(const std::filesystem::path& path) {
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// A file that ends before size bytes counts as a failure, so a truncated screenshot is not
// measured from a half-filled header.
bool read_exact(int fd, char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// One write may take only part of the data, so the loop goes on from where the last one stopped.
bool write_all(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Copies through a fresh 0600 file in the destination's folder, moved into place
// only when nothing has taken the destination name meanwhile.
std::expected<void, CommandError> copy_into_place(const std::filesystem::path& source,
                                                  const std::filesystem::path& destination) {
  const auto folder = destination.parent_path();
  struct stat info {};
  if (folder.empty() || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return fail(kFrameUnavailable);
  core::UniqueFd in(open_read(source));
  if (!in) return fail(messages::kOriginalGone);
  const auto temporary = folder / (".frame-" + core::Uuid::v4().to_string());
  core::UniqueFd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) return fail(kFrameUnavailable);
  auto discard = [&] {
    ::unlink(temporary.c_str());
    return fail(kFrameUnavailable);
  };
  std::array<char, 65536> buffer;
  for (;;) {
    ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return discard();
    if (n == 0) break;
    if (!write_all(out.get(), buffer.data(), static_cast<std::size_t>(n))) return discard();
  }
  // The data is flushed before the rename, so the final name does not appear ahead of the content.
  if (::fsync(out.get()) != 0) return discard();
  out.reset();
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) != 0) return discard();
  return {};
}

}  // namespace

std::expected<std::pair<std::uint32_t, std::uint32_t>, CommandError> clone_initial_png(
    const std::filesystem::path& source, const std::filesystem::path& destination) {
  // A PNG starts with an 8-byte signature, then 4 bytes of chunk length, 4 of chunk type, 4 of
  // width and 4 of height: 24 bytes are enough for the size.
  std::array<char, 24> header{};
  {
    core::UniqueFd fd(open_read(source));
    if (!fd || !read_exact(fd.get(), header.data(), header.size())) return fail(messages::kOriginalGone);
  }
  auto size = capture::session::image_dimensions(std::string_view(header.data(), header.size()), false);
  if (!size) return fail(kInvalidOriginal);
  // Both names then share one file, and removing the frame's folder later leaves the original in
  // place. Linking fails across file systems, for example, and the copy takes over.
  if (::link(source.c_str(), destination.c_str()) == 0) return *size;
  auto copied = copy_into_place(source, destination);
  if (!copied) return std::unexpected(copied.error());
  return *size;
}

}  // namespace velmora::capture::scrolling::blocking
