#include "screenshot/recognition_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/unique_fd.h"
#include "core/uuid.h"
#include "models/media_path.h"
#include "protocol/fd_io.h"

namespace velmora::native::screenshot {
namespace {

constexpr std::string_view kSourceName = "source.png";

std::unexpected<ImageRecognitionError> invalid() { return std::unexpected(ImageRecognitionError::invalidSource); }

// The components between slashes; empty ones (from "//") say nothing and are left out.
std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

int open_retrying(int dir, const char* name, int flags) {
  int fd;
  do {
    fd = ::openat(dir, name, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool acceptable(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_size >= 1 && st.st_size <= kMaxRecognitionFileBytes;
}

}  // namespace

RecognitionResult<void> check_recognition_request(const ImageRecognitionRequest& request) {
  if (request.schema_version != 1) return invalid();
  if (!core::Uuid::parse(request.session_id)) return invalid();
  if (request.source_path.size() > kMaxRecognitionPathBytes) return invalid();
  if (!models::is_clean_absolute_media_path(request.source_path)) return invalid();
  const std::vector<std::string> parts = components(request.source_path);
  if (parts.size() < 2 || parts.back() != kSourceName) return invalid();
  if (parts[parts.size() - 2] != request.session_id) return invalid();
  return {};
}

RecognitionResult<void> check_recognition_image_size(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return invalid();
  if (width > kMaxRecognitionSidePixels || height > kMaxRecognitionSidePixels) return invalid();
  if (width * height > kMaxRecognitionPixels) return invalid();
  return {};
}

namespace blocking {

RecognitionResult<std::vector<std::uint8_t>> read_recognition_source(const ImageRecognitionRequest& request) {
  if (auto checked = check_recognition_request(request); !checked) return std::unexpected(checked.error());
  const std::vector<std::string> parts = components(request.source_path);

  // O_NOFOLLOW with O_DIRECTORY refuses a link in place of any folder, so a
  // real folder is the only way down.
  core::UniqueFd folder(open_retrying(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return invalid();
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    core::UniqueFd next(open_retrying(folder.get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return invalid();
    folder = std::move(next);
  }

  // The attributes come first, so an oversized file or a fifo is refused
  // without being opened for reading.
  struct stat before {};
  if (::fstatat(folder.get(), parts.back().c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) return invalid();
  if (!acceptable(before)) return invalid();

  core::UniqueFd file(open_retrying(folder.get(), parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) return invalid();
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0 || !acceptable(opened) || opened.st_ino != before.st_ino ||
      opened.st_dev != before.st_dev)
    return invalid();

  // One byte past the size is asked for, so a file that grew since the check is
  // noticed and refused rather than read in part.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(opened.st_size) + 1);
  std::size_t have = 0;
  while (have < bytes.size()) {
    ssize_t n = protocol::read_some(file.get(), reinterpret_cast<char*>(bytes.data() + have), bytes.size() - have);
    if (n < 0) return invalid();
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have != static_cast<std::size_t>(opened.st_size)) return invalid();
  bytes.resize(have);
  return bytes;
}

}  // namespace blocking
}  // namespace velmora::native::screenshot
