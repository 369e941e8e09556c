#include "screenshot/hdr/hdr_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "core/try.h"
#include "core/unique_fd.h"
#include "core/uuid.h"

namespace velmora::native::screenshot::hdr {
namespace {

std::unexpected<HdrImageError> invalid() { return std::unexpected(HdrImageError::invalidInput); }

std::uint32_t big_endian(std::string_view bytes, std::size_t at) {
  const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

}  // namespace

HdrResult<std::string> validated_directory(std::string_view path) {
  if (path.empty() || path.front() != '/') return invalid();
  std::string_view last;
  for (std::size_t start = 1; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view component = path.substr(start, end - start);
    if (component == "..") return invalid();
    if (!component.empty()) last = component;
    start = end + 1;
  }
  if (!last.starts_with("hdr-") || !core::Uuid::parse(last.substr(4))) return invalid();
  struct stat st{};
  if (::lstat(std::string(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return invalid();
  return std::string(path);
}

HdrResult<std::string> read_image(const std::string& path) {
  std::string bytes;
  if (auto read = read_image_into(path, bytes); !read) return std::unexpected(read.error());
  return bytes;
}

namespace {

// The descriptor and size of a file readImage accepts: opened without
// following a link, a regular file of the running user, 1 byte to 128 MiB.
HdrResult<std::size_t> open_image(const std::string& path, core::UniqueFd& fd) {
  fd.reset(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return invalid();
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() || st.st_size < 1 ||
      static_cast<std::uint64_t>(st.st_size) > kMaxHdrFileBytes)
    return invalid();
  return static_cast<std::size_t>(st.st_size);
}

// Reads into data[0..capacity) until it is full or the file ends; -1 on an error.
ssize_t read_full(int fd, char* data, std::size_t capacity) {
  std::size_t got = 0;
  while (got < capacity) {
    ssize_t n = ::read(fd, data + got, capacity - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

template <class Bytes>
HdrResult<void> read_whole_image(const std::string& path, Bytes& bytes) {
  core::UniqueFd fd;
  const std::size_t size = VELMORA_TRY(open_image(path, fd));
  // One byte more than expected shows a file that grew while it was read. The
  // storage is not cleared first: only what was read is kept.
  ssize_t got = 0;
  bytes.resize_and_overwrite(size + 1, [&](char* data, std::size_t capacity) {
    got = read_full(fd.get(), data, capacity);
    return got < 0 ? 0 : static_cast<std::size_t>(got);
  });
  if (got < 0 || static_cast<std::size_t>(got) != size) return invalid();
  return {};
}

}  // namespace

HdrResult<void> read_image_into(const std::string& path, std::string& bytes) { return read_whole_image(path, bytes); }
HdrResult<void> read_image_into(const std::string& path, FileBytes& bytes) { return read_whole_image(path, bytes); }

HdrResult<void> read_image_matching(const std::string& path, std::string_view expected) {
  core::UniqueFd fd;
  const std::size_t size = VELMORA_TRY(open_image(path, fd));
  if (size != expected.size()) return invalid();
  // Compared a chunk at a time, so that no second copy of the file is held.
  std::array<char, 65536> chunk;
  for (std::size_t at = 0;;) {
    const ssize_t got = read_full(fd.get(), chunk.data(), chunk.size());
    if (got < 0) return invalid();
    const auto n = static_cast<std::size_t>(got);
    if (n > expected.size() - at || std::memcmp(chunk.data(), expected.data() + at, n) != 0) return invalid();
    at += n;
    if (n < chunk.size()) return at == expected.size() ? HdrResult<void>{} : invalid();
  }
}

HdrResult<PixelSize> dimensions(std::string_view png) {
  // The chunk layout is all that is needed: IHDR first, and no acTL (the
  // animation control chunk) before the image data.
  if (png.size() < kPngSignature.size() + 25 || !png.starts_with(kPngSignature)) return invalid();
  std::size_t at = kPngSignature.size();
  PixelSize size;
  bool header = false;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = big_endian(png, at);
    const std::string_view type = png.substr(at + 4, 4);
    if (length > png.size() - at - 12) return invalid();
    if (!header) {
      if (type != "IHDR" || length != 13) return invalid();
      size = {big_endian(png, at + 8), big_endian(png, at + 12)};
      header = true;
    } else if (type == "acTL") {
      return invalid();
    } else if (type == "IDAT" || type == "IEND") {
      break;
    }
    at += 12 + length;
  }
  if (!header || size.width < 1 || size.height < 1 || size.width > kMaxHdrSide || size.height > kMaxHdrSide ||
      std::uint64_t{size.width} * size.height > kMaxHdrPixels)
    return invalid();
  return size;
}

}  // namespace velmora::native::screenshot::hdr
