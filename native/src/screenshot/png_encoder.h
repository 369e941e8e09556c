#pragma once
// PNG bytes of a screen image: 8-bit RGB, or RGBA when the image has alpha;
// no other chunks (no resolution, no text).

#include <cstdint>
#include <optional>
#include <string>

#include "screenshot/screen.h"

namespace velmora::native::screenshot {

// A zlib level and one fixed row filter, or the adaptive per-row choice.
struct PngCompression {
  enum class Filter : std::uint8_t { none, paeth, adaptive };
  int zlib_level;
  Filter filter;
  // Frozen frames: the overlay page cannot show before it has read and
  // decoded one. Stored undeflated (6 MB at 1080p) it saved the helper a few
  // milliseconds but cost the page several times that, and the capture
  // shortcut reached the overlay up to 100 ms later on a loaded machine.
  static constexpr PngCompression fastest() { return {1, Filter::paeth}; }
  // Saved captures: on busy pictures level 6 with the adaptive search costs
  // several times the whole grab, while level 2 with Paeth writes files
  // within a few per cent of it, smaller than it on flat interface pixels.
  static constexpr PngCompression standard() { return {2, Filter::paeth}; }
};

// None when libpng refuses the image (an empty or inconsistent one).
std::optional<std::string> encode_png(const ScreenImage& image, PngCompression compression);

}  // namespace velmora::native::screenshot
