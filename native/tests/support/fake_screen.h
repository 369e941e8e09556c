#pragma once
// A Screen with a fixed layout and window list. Every pixel of a grab is the
// colour of the root pixel it came from, so tests can tell which area was
// read; window grabs return the window's own fill colour.

#include <map>
#include <optional>

#include "screenshot/screen.h"

namespace velmora::native::testing {

struct FakeScreen final : screenshot::Screen {
  screenshot::ScreenLayout fixed_layout;
  std::vector<screenshot::ScreenWindow> fixed_windows;
  bool reachable = true;
  mutable std::vector<screenshot::PixelRect> grabs;
  mutable int window_list_reads = 0;
  // Once set, the 0xRRGGBB of every root pixel: the screen repainted.
  std::optional<std::uint32_t> repainted;

  // Blue = x mod 256, green = y mod 256, red = 0x80.
  static std::uint32_t pixel_at(std::int64_t x, std::int64_t y) {
    return 0x800000u | static_cast<std::uint32_t>((y & 0xFF) << 8) | static_cast<std::uint32_t>(x & 0xFF);
  }

  protocol::NativeResult<screenshot::ScreenLayout> layout() const override {
    if (!reachable)
      return std::unexpected(protocol::NativeFailure{protocol::NativeServiceError{
          protocol::NativeErrorCode::permissionDenied, "Screen Recording permission is required to capture the display.",
          true}});
    return fixed_layout;
  }
  protocol::NativeResult<std::vector<screenshot::ScreenWindow>> windows() const override {
    ++window_list_reads;
    return fixed_windows;
  }
  protocol::NativeResult<screenshot::ScreenImage> grab(const screenshot::PixelRect& area) const override {
    grabs.push_back(area);
    screenshot::ScreenImage image{area.width, area.height, area.width * 4, false, {}};
    image.bgra.resize(static_cast<std::size_t>(image.stride * image.height));
    for (std::int64_t y = 0; y < area.height; ++y)
      for (std::int64_t x = 0; x < area.width; ++x) {
        const std::uint32_t p = repainted ? *repainted : pixel_at(area.x + x, area.y + y);
        std::uint8_t* px = image.bgra.data() + y * image.stride + x * 4;
        px[0] = p & 0xFF;
        px[1] = (p >> 8) & 0xFF;
        px[2] = (p >> 16) & 0xFF;
        px[3] = 0;
      }
    return image;
  }
  protocol::NativeResult<screenshot::ScreenImage> grab_window(std::uint32_t, std::int64_t width,
                                                         std::int64_t height) const override {
    return grab({0, 0, width, height});
  }
  bool request_activation(std::uint32_t) const override { return true; }
  bool is_active(std::uint32_t) const override { return true; }
};

}  // namespace velmora::native::testing
