/*
 * Decides whether a file may be shared or copied by matching its leading bytes to its extension.
 * Both validators combine the same steps: a test of the path's form, a table row for the
 * extension, a read through open_regular_file and the row's signature test. They differ in their
 * tables and in how many bytes they insist on. Any failure comes back as invalid_file.
 */
#include "shell/shares/media_checks.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "shell/shares/checked_open.h"

namespace velmora::shell::shares {

namespace {

using Bytes = std::string_view;

bool is_gif(Bytes b) { return b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a"); }
// An MP4 file starts with a four-byte box size, so the box type "ftyp" sits at offset 4.
bool is_mp4(Bytes b) { return b.size() >= 8 && b.substr(4, 4) == "ftyp"; }
bool is_png(Bytes b) { return b.size() >= 8 && b.substr(0, 8) == Bytes("\x89PNG\r\n\x1a\n", 8); }
bool is_jpeg(Bytes b) { return b.size() >= 3 && b.substr(0, 3) == "\xFF\xD8\xFF"; }
// HEIC files begin with the same kind of box as MP4, so the brand in bytes 8 to 11 decides, which
// takes 12 bytes to see.
bool is_heic(Bytes b) {
  if (b.size() < 12 || b.substr(4, 4) != "ftyp") return false;
  Bytes brand = b.substr(8, 4);
  return brand == "mif1" || brand == "heic" || brand == "heix";
}

struct Signature {
  std::string_view extension;
  bool (*matches)(Bytes);
};

constexpr Signature kShareable[] = {
    {"png", is_png}, {"jpg", is_jpeg}, {"jpeg", is_jpeg}, {"gif", is_gif}, {"mp4", is_mp4}, {"heic", is_heic},
};
constexpr Signature kCopyable[] = {{"gif", is_gif}, {"mp4", is_mp4}};

template <std::size_t N>
const Signature* signature_for(const Signature (&table)[N], std::string_view extension) {
  for (const auto& row : table) {
    if (row.extension == extension) return &row;
  }
  return nullptr;
}

ssize_t read_some(int fd, char* into, std::size_t size) {
  ssize_t n = -1;
  do {
    n = ::read(fd, into, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

// The checked file's leading bytes: one read of up to `size`, or (`exact`)
// reads until `size` bytes or the end.
std::expected<std::string, ShareProviderError> leading_bytes(const std::string& path, std::size_t size, bool exact) {
  auto file = open_regular_file(path);
  if (!file || file->size < 1 || file->size > kMaxShareBytes) return std::unexpected(ShareProviderError::invalid_file);
  std::string bytes(size, '\0');
  std::size_t have = 0;
  do {
    ssize_t n = read_some(file->fd.get(), bytes.data() + have, size - have);
    if (n < 0) return std::unexpected(ShareProviderError::invalid_file);
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  } while (exact && have < size);
  // Cut to what was read, so the size checks in the signature tests count real bytes and not the
  // zero filling.
  bytes.resize(have);
  return bytes;
}

}  // namespace

bool is_plain_absolute(std::string_view path) {
  if (!path.starts_with('/')) return false;
  std::size_t at = 0;
  // In "/a/../b" the components are "", "a" and then "..", which refuses the path; "/a..b" passes,
  // as only a whole component counts.
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(at, end - at) == "..") return false;
    at = end + 1;
  }
  return true;
}

std::string lower_extension(std::string_view path) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken as the
  // name.
  std::string_view name = path.substr(path.rfind('/') + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

std::expected<void, ShareProviderError> validate_share_media_path(const std::string& path) {
  if (!is_plain_absolute(path)) return std::unexpected(ShareProviderError::invalid_file);
  const Signature* row = signature_for(kShareable, lower_extension(path));
  if (row == nullptr) return std::unexpected(ShareProviderError::invalid_file);
  // A short read is accepted here, since each signature test checks the length it needs: a 6-byte
  // file holding "GIF89a" passes.
  auto bytes = leading_bytes(path, 12, false);
  if (!bytes) return std::unexpected(bytes.error());
  if (!row->matches(*bytes)) return std::unexpected(ShareProviderError::invalid_file);
  return {};
}

std::expected<void, ShareProviderError> validate_file_copy_path(const std::string& path) {
  const Signature* row = signature_for(kCopyable, lower_extension(path));
  if (row == nullptr || !is_plain_absolute(path)) return std::unexpected(ShareProviderError::invalid_file);
  auto bytes = leading_bytes(path, 8, true);
  if (!bytes) return std::unexpected(bytes.error());
  // is_gif is content with 6 bytes, so the size check is what refuses a GIF shorter than 8.
  if (bytes->size() < 8 || !row->matches(*bytes)) return std::unexpected(ShareProviderError::invalid_file);
  return {};
}

}  // namespace velmora::shell::shares
