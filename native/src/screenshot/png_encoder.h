#pragma once
// PNG bytes of a screen image: 8-bit RGB, or RGBA when the image has alpha;
// no other chunks (no resolution, no text).

#include <cstdint>
#include <optional>
#include <string>

#include "screenshot/screen.h"

namespace velmora::native::screenshot {

// A libdeflate level (0 stored, 1 fastest to 12 smallest) and the row filter every row uses.
struct PngCompression {
  enum class Filter : std::uint8_t { none, sub, up, paeth };
  int level;
  Filter filter;
  // Frozen frames: the overlay page cannot show before it has read and
  // decoded one. Stored undeflated (6 MB at 1080p) it saved the helper a few
  // milliseconds but cost the page several times that, and the capture
  // shortcut reached the overlay up to 100 ms later on a loaded machine.
  static constexpr PngCompression fastest() { return {1, Filter::paeth}; }
  // Saved captures: an adaptive filter search with a high zlib level costs
  // several times the whole grab. Paeth with libdeflate's fastest level
  // writes files within a few per cent of that, smaller on flat interface
  // pixels, in a fraction of zlib's time at any level.
  static constexpr PngCompression standard() { return {1, Filter::paeth}; }
};

// None when the image is empty or inconsistent, or the level is out of range.
std::optional<std::string> encode_png(const ScreenImage& image, PngCompression compression);

}  // namespace velmora::native::screenshot
