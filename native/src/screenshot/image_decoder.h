#pragma once
// Decodes the bytes of a recognition source. The platform layer implements it;
// the checks around it live in recognition_image.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmora::native::screenshot {

// What a header says without decoding the pixels. `images` counts frames and
// pages: an animation or a multi-page file has more than one.
struct ImageHeader {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::size_t images = 0;
};

// 8-bit RGB, rows top to bottom without padding; transparency composited over
// white, because both recognisers read dark marks on a light ground.
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3 bytes
};

class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  // None when the bytes are no image this decoder reads.
  virtual std::optional<ImageHeader> header(std::span<const std::uint8_t> bytes) const = 0;
  virtual std::optional<RgbImage> decode(std::span<const std::uint8_t> bytes) const = 0;
};

}  // namespace velmora::native::screenshot
