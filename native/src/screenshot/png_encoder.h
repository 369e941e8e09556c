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
  // Frozen frames are read back once within seconds, from the page cache:
  // stored, not deflated, which costs a copy instead of most of the grab.
  static constexpr PngCompression fastest() { return {0, Filter::none}; }
  // Saved captures: on busy pictures level 6 with the adaptive search costs
  // several times the whole grab, while level 2 with Paeth writes files
  // within a few per cent of it, smaller than it on flat interface pixels.
  static constexpr PngCompression standard() { return {2, Filter::paeth}; }
};

// None when libpng refuses the image (an empty or inconsistent one).
std::optional<std::string> encode_png(const ScreenImage& image, PngCompression compression);

}  // namespace velmora::native::screenshot
