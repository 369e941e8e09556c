#pragma once
// Reads a PNG file back for a test: its size and RGBA pixels.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::native::testing {

struct DecodedPng {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<std::uint8_t> rgba;

  // 0xRRGGBB of one pixel.
  std::uint32_t rgb(std::int64_t x, std::int64_t y) const {
    const std::uint8_t* p = rgba.data() + (y * width + x) * 4;
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
  }
};

std::optional<DecodedPng> read_png(const std::string& path);

}  // namespace velmora::native::testing
