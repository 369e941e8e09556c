#pragma once
// PNG bytes of a screen image: 8-bit RGB, or RGBA when the image has alpha;
// no other chunks (no resolution, no text).

#include <optional>
#include <string>

#include "screenshot/screen.h"

namespace velmora::native::screenshot {

struct PngCompression {
  int zlib_level;
  // Frozen frames are read back once within seconds: speed over size.
  static constexpr PngCompression fastest() { return {1}; }
  static constexpr PngCompression standard() { return {6}; }
};

// None when libpng refuses the image (an empty or inconsistent one).
std::optional<std::string> encode_png(const ScreenImage& image, PngCompression compression);

}  // namespace velmora::native::screenshot
