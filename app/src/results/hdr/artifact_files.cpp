/*
 * Reads, measures and saves the image files of an HDR artifact, and creates the folder that holds
 * them. Reads and measurements refuse anything outside the byte, side and pixel limits. A save
 * walks to the destination's parent through directory descriptors, fills a temporary file there,
 * syncs it and only then gives it the chosen name, without replacing an existing file.
 */
#include "results/hdr/artifact_files.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "capture/session/image_checks.h"
#include "core/fd_write.h"
#include "core/unique_fd.h"
#include "core/uuid.h"
#include "shell/shares/checked_open.h"

namespace velmora::results::hdr::blocking {

using bridge::CommandError;
namespace fs = std::filesystem;

namespace {

// Decodes to one grey byte per pixel: the smallest buffer that still makes
// libpng inflate and filter every row.
bool decodes(std::string_view bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return false;
  image.format = PNG_FORMAT_GRAY;
  // The size depends on the format set just above: one byte per pixel makes 4096 by 4096 come to
  // 16,777,216 bytes.
  std::uint64_t size = PNG_IMAGE_SIZE(image);
  if (size == 0 || size > kDecodeAllocationLimit) {
    png_image_free(&image);
    return false;
  }
  std::vector<png_byte> pixels(size);
  bool finished = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return finished;
}

// O_NOFOLLOW guards only the last component of a name, so callers pass a single component at a
// time. Returns -1 on failure.
int open_directory_at(int parent, const char* name) {
  int fd = -1;
  do {
    fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The destination's parent, opened one component at a time from the root.
core::UniqueFd open_parent(const fs::path& parent) {
  core::UniqueFd dir(open_directory_at(AT_FDCWD, "/"));
  // For "/home/a/out" this opens "/", then "home", "a" and "out", each relative to the descriptor
  // before it. A component that is a link or not a directory leaves the result empty, which the
  // caller must test.
  for (const auto& part : parent.relative_path()) {
    if (!dir) break;
    if (part.empty()) continue;
    dir = core::UniqueFd(open_directory_at(dir.get(), part.c_str()));
  }
  return dir;
}

std::string temporary_name() { return ".tmp" + core::Uuid::v4().to_string().substr(0, 6); }

}  // namespace

std::expected<std::string, CommandError> read_artifact(const fs::path& path) {
  auto file = shell::shares::open_regular_file(path.string());
  if (!file || file->size == 0 || file->size > kFileByteLimit) return std::unexpected(failed());
  // The spare byte exposes growth: for a file reported as 100 bytes, a longer one fills 101 and
  // fails the comparison below, while a shorter one ends early.
  std::string bytes(static_cast<std::size_t>(file->size) + 1, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t n = ::read(file->fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(failed());
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  // A file that grew or shrank after its status was read is not the one named.
  if (filled != file->size) return std::unexpected(failed());
  bytes.resize(filled);
  return bytes;
}

std::expected<std::pair<std::uint32_t, std::uint32_t>, CommandError> dimensions(std::string_view bytes) {
  if (bytes.size() > kFileByteLimit) return std::unexpected(failed());
  if (auto valid = capture::session::validate_image_bytes(bytes, false); !valid) return std::unexpected(valid.error());
  auto size = capture::session::image_dimensions(bytes, false);
  if (!size) return std::unexpected(failed());
  auto [width, height] = *size;
  // Both limits apply: 8192 by 2048 is exactly 16,777,216 pixels and passes, 8192 by 2049 does
  // not. The full decode comes last, so it runs only on sizes already accepted.
  if (width < 1 || height < 1 || width > kSideLimit || height > kSideLimit ||
      static_cast<std::uint64_t>(width) * height > kPixelLimit)
    return std::unexpected(failed());
  if (!decodes(bytes)) return std::unexpected(failed());
  return *size;
}

std::expected<std::unique_ptr<OwnedFolder>, CommandError> create_artifact_folder(const fs::path& session_folder) {
  // The helper takes only folders named "hdr-" and a UUID.
  fs::path folder = session_folder / ("hdr-" + core::Uuid::v4().to_string());
  // mkdir fails on an existing name, so a folder returned from here is always a new one.
  if (::mkdir(folder.c_str(), 0700) != 0) return std::unexpected(failed());
  auto owned = std::make_unique<OwnedFolder>(folder);
  // The umask may have taken bits away, never added any: make it usable again.
  if (::chmod(folder.c_str(), 0700) != 0) return std::unexpected(failed());
  return owned;
}

std::expected<void, CommandError> save_new(const fs::path& destination, std::string_view bytes, HdrFormat format) {
  if (!destination.is_absolute()) return std::unexpected(failed());
  for (const auto& part : destination) {
    if (part == "..") return std::unexpected(failed());
  }
  std::string extension = destination.extension().string();
  // The extension includes its dot, so fewer than two characters means none or a bare dot;
  // "photo.png" is tested as "png".
  if (extension.size() < 2 || !accepts_extension(format, std::string_view(extension).substr(1)))
    return std::unexpected(failed());
  fs::path name = destination.filename();
  if (name.empty() || !destination.has_parent_path()) return std::unexpected(failed());
  core::UniqueFd dir = open_parent(destination.parent_path());
  if (!dir) return std::unexpected(failed());

  std::string temporary;
  core::UniqueFd file;
  // O_EXCL means the file opened is one created here. Only a name already taken leads to another
  // try, up to eight in all; other errors end the save.
  for (int attempt = 0; attempt < 8 && !file; ++attempt) {
    temporary = temporary_name();
    int fd = -1;
    do {
      fd = ::openat(dir.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) return std::unexpected(failed());
    file = core::UniqueFd(fd);
  }
  if (!file) return std::unexpected(failed());

  // The contents are synced before the rename, so the final name does not appear ahead of the data
  // it stands for.
  bool written = core::write_all(file.get(), bytes) && ::fsync(file.get()) == 0;
  file.reset();
  // The link fallback below reads the errno of this call, so nothing that could change it may come
  // between them.
  bool renamed = written &&
                 ::renameat2(dir.get(), temporary.c_str(), dir.get(), name.c_str(), RENAME_NOREPLACE) == 0;
  // A file system without the no-replace rename: a hard link also refuses an
  // existing name, and the temporary name then goes below.
  bool linked = written && !renamed && errno == EINVAL &&
                ::linkat(dir.get(), temporary.c_str(), dir.get(), name.c_str(), 0) == 0;
  bool moved = renamed || linked;
  // After a rename the temporary name is already gone. In every other case it is removed here: a
  // failed write, a refused name, or a link, where the file lives on under its final name.
  if (!renamed) ::unlinkat(dir.get(), temporary.c_str(), 0);
  if (!moved) return std::unexpected(failed());
  ::fsync(dir.get());
  // The folder sync above is for the new name itself; its result does not alter the answer, as the
  // file is already in place.
  return {};
}

}  // namespace velmora::results::hdr::blocking
