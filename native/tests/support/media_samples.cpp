/*
 * Provides a folder that lives as long as its object, whole-file reads and writes, and sample
 * images with predictable content. The disk checks ask the file system instead of comparing bytes:
 * extent maps tell whether two files share storage, and block counts tell how much space a tree
 * takes. A file that cannot be opened reads as an empty string or an empty extent list, not as an
 * error.
 */
#include "support/media_samples.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <utility>
#include <vector>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/wait.h>

namespace velmora::native::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "velmora-media.XXXXXX").string();
  path = mkdtemp(pattern.data());
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path, ec);
}

namespace {

// Physical start and length of every extent; empty when the map is unreadable.
std::vector<std::pair<std::uint64_t, std::uint64_t>> extents(const std::string& path) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  constexpr std::size_t kMost = 512;
  // One buffer holds the header and room for 512 extents, since the kernel fills the array that
  // directly follows the struct.
  std::vector<char> buffer(sizeof(fiemap) + kMost * sizeof(fiemap_extent));
  auto* map = reinterpret_cast<fiemap*>(buffer.data());
  map->fm_start = 0;
  map->fm_length = FIEMAP_MAX_OFFSET;
  // Has the file written out before it is mapped, so new data already has its place on disk.
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = kMost;
  if (::ioctl(fd, FS_IOC_FIEMAP, map) == 0) {
    for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i)
      out.emplace_back(map->fm_extents[i].fe_physical, map->fm_extents[i].fe_length);
  }
  ::close(fd);
  return out;
}

}  // namespace

bool share_blocks(const std::string& a, const std::string& b) {
  const auto first = extents(a);
  // Without the check for empty, two unreadable maps would compare as equal.
  return !first.empty() && first == extents(b);
}

std::uint64_t disk_usage(const std::string& path) {
  std::set<std::pair<dev_t, ino_t>> seen;
  std::uint64_t bytes = 0;
  const auto count = [&](const fs::path& at) {
    struct stat st{};
    // lstat measures a symbolic link itself, not its target. A failed insert means the inode was
    // already counted, so a second hard link adds nothing.
    if (::lstat(at.c_str(), &st) != 0 || !seen.emplace(st.st_dev, st.st_ino).second) return;
    // st_blocks is in units of 512 bytes whatever the file system's block size: 8 blocks are 4096
    // bytes.
    bytes += static_cast<std::uint64_t>(st.st_blocks) * 512;
  };
  count(path);
  // symlink_status does not follow links, so a path that is itself a link to a folder is counted
  // but not walked.
  if (fs::is_directory(fs::symlink_status(path)))
    for (const auto& entry : fs::recursive_directory_iterator(path)) count(entry.path());
  return bytes;
}

void write_file(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes can be read back once
  // the function returns.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

image::RasterImage pattern_image(std::uint32_t width, std::uint32_t height, std::uint8_t channels) {
  image::RasterImage image;
  image.width = width;
  image.height = height;
  image.channels = channels;
  image.pixels.resize(image.row_bytes() * height);
  // Channel 1 of pixel (2, 3) gets 14 + 39 + 50 = 103; larger sums wrap at 256.
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      for (std::uint8_t c = 0; c < channels; ++c)
        image.pixels[(std::size_t{y} * width + x) * channels + c] = static_cast<std::uint8_t>(x * 7 + y * 13 + c * 50);
  return image;
}

std::string with_exif_orientation(const std::string& jpeg, int orientation) {
  // Big-endian TIFF header, one IFD with one SHORT entry, no next IFD.
  std::string tiff("MM\0*\0\0\0\x08", 8);
  // The explicit lengths keep the zero bytes, at which a plain literal would end.
  tiff += std::string("\0\x01", 2);
  // Tag 0x0112, type 3 (SHORT), count 1. The value fills the first two bytes of a four-byte field,
  // hence the two zero bytes after it.
  tiff += std::string("\x01\x12\0\x03\0\0\0\x01", 8);
  tiff += static_cast<char>(0);
  tiff += static_cast<char>(orientation);
  tiff += std::string("\0\0", 2);
  tiff += std::string("\0\0\0\0", 4);
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  // The segment length includes its own two bytes but not the marker: 6 + 26 bytes of payload give
  // 34.
  const std::size_t length = payload.size() + 2;
  std::string segment = "\xFF\xE1";
  segment += static_cast<char>(length >> 8);
  segment += static_cast<char>(length & 0xFF);
  // The segment goes right behind the two-byte start-of-image marker, which the input must begin
  // with.
  return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

std::optional<std::string> shell_output(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  // Output printed before a failure is dropped, so a caller never takes part of a result for the
  // whole.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

}  // namespace velmora::native::testing
