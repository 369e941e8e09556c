#pragma once
// The HDR folder: one folder per render request, "hdr-" plus a UUID, into which
// the main application writes "sdr.png" and "mask.png" and the helper adds
// its three outputs. Every file is opened without following a link in its
// last component and examined through the open descriptor only.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "screenshot/hdr/pixel_buffer.h"

namespace velmora::native::screenshot::hdr {

enum class HdrImageError {
  invalidInput,  // a folder, file or image that breaks a rule, or an output that already exists
  unsupported,   // a format this platform cannot write
  renderFailed,  // anything that went wrong once writing had begun
};

template <class T>
using HdrResult = std::expected<T, HdrImageError>;

inline constexpr std::uint64_t kMaxHdrFileBytes = 134'217'728;
inline constexpr std::uint32_t kMaxHdrSide = 8192;
inline constexpr std::uint64_t kMaxHdrPixels = 16'777'216;

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

// An absolute path without "..", whose last component is "hdr-" and a UUID in
// either letter case, naming a folder that is not a link.
HdrResult<std::string> validated_directory(std::string_view path);
// The bytes of a regular file of the running user, 1 byte to 128 MiB, refused
// when it changes size while being read.
HdrResult<std::string> read_image(const std::string& path);
// The same into `bytes`, whose storage is reused when it is large enough.
HdrResult<void> read_image_into(const std::string& path, std::string& bytes);
HdrResult<void> read_image_into(const std::string& path, FileBytes& bytes);
// The same rules for a file this process wrote, whose bytes must be `expected`;
// no copy of the file is kept.
HdrResult<void> read_image_matching(const std::string& path, std::string_view expected);
// The size of a PNG that holds exactly one image (an animated PNG is refused),
// 1 to 8192 pixels per side and at most 16,777,216 pixels.
HdrResult<PixelSize> dimensions(std::string_view png);

}  // namespace velmora::native::screenshot::hdr
