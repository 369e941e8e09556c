#include "image/image_frame_count.h"

#include <cstring>

namespace velmora::native::image {
namespace {

std::uint32_t big_endian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Skips a chain of GIF data sub-blocks, ending after the zero-length one.
bool skip_sub_blocks(std::span<const std::uint8_t> bytes, std::size_t& at) {
  while (at < bytes.size()) {
    const std::size_t length = bytes[at++];
    if (length == 0) return true;
    at += length;
  }
  return false;
}

}  // namespace

std::optional<std::size_t> png_image_count(std::span<const std::uint8_t> bytes) {
  std::size_t at = 8;  // after the signature
  // The animation control chunk must come before the first image data.
  while (at + 12 <= bytes.size()) {
    const std::uint32_t length = big_endian32(&bytes[at]);
    const std::uint8_t* type = &bytes[at + 4];
    if (length > bytes.size() - at - 12) return std::nullopt;
    if (std::memcmp(type, "acTL", 4) == 0) {
      if (length < 8) return std::nullopt;
      return big_endian32(&bytes[at + 8]);
    }
    if (std::memcmp(type, "IDAT", 4) == 0) return 1;
    at += 12 + length;
  }
  return std::nullopt;
}

std::optional<std::size_t> gif_image_count(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kHeader = 6 + 7;  // signature and logical screen descriptor
  if (bytes.size() < kHeader) return std::nullopt;
  std::size_t at = kHeader;
  const std::uint8_t screen_flags = bytes[10];
  if (screen_flags & 0x80) at += 3u << ((screen_flags & 0x07) + 1);
  std::size_t images = 0;
  while (at < bytes.size()) {
    const std::uint8_t introducer = bytes[at++];
    if (introducer == 0x3B) return images;
    if (introducer == 0x21) {
      if (at >= bytes.size()) return std::nullopt;
      ++at;  // label
      if (!skip_sub_blocks(bytes, at)) return std::nullopt;
    } else if (introducer == 0x2C) {
      if (at + 9 > bytes.size()) return std::nullopt;
      const std::uint8_t image_flags = bytes[at + 8];
      at += 9;
      if (image_flags & 0x80) at += 3u << ((image_flags & 0x07) + 1);
      ++at;  // LZW minimum code size
      if (!skip_sub_blocks(bytes, at)) return std::nullopt;
      ++images;
    } else {
      return std::nullopt;
    }
  }
  // Many writers stop without a trailer; what was read whole still counts.
  return images;
}

}  // namespace velmora::native::image
