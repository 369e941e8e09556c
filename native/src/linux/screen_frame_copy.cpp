/*
 * Copies, blends or blackens a rectangle of root pixels in a recorded frame, row by row, turning
 * root positions into byte offsets; the rectangle must lie inside both buffers, since nothing is
 * clipped.
 */
#include "linux/screen_frame_copy.h"

#include <cstring>

namespace velmora::native::linux_platform {

void copy_into_frame(const std::uint8_t* source, std::int64_t x, std::int64_t y, std::int64_t stride,
                     const recording::PixelRect& area, recording::ScreenFrame& frame, std::int64_t frame_x,
                     std::int64_t frame_y, bool blend) {
  for (std::int64_t row = 0; row < area.height; ++row) {
    const std::uint8_t* from = source + (area.y + row - y) * stride + (area.x - x) * 4;
    std::uint8_t* to = frame.bgrx.data() + (area.y + row - frame_y) * frame.stride + (area.x - frame_x) * 4;
    if (!blend) {
      std::memcpy(to, from, static_cast<std::size_t>(area.width) * 4);
      continue;
    }
    for (std::int64_t i = 0; i < area.width; ++i, from += 4, to += 4) {
      // Source over destination for premultiplied colour, with 127 added to round to nearest. With
      // alpha 128, source 100 and 200 beneath, keep is 127 and the result 100 + 25527 / 255 = 200.
      // The frame's fourth byte stays as it was.
      const unsigned keep = 255u - from[3];
      for (int k = 0; k < 3; ++k) to[k] = static_cast<std::uint8_t>(from[k] + (to[k] * keep + 127) / 255);
    }
  }
}

void fill_black_in_frame(const recording::PixelRect& area, recording::ScreenFrame& frame, std::int64_t frame_x,
                         std::int64_t frame_y) {
  for (std::int64_t row = 0; row < area.height; ++row)
    std::memset(frame.bgrx.data() + (area.y + row - frame_y) * frame.stride + (area.x - frame_x) * 4, 0,
                static_cast<std::size_t>(area.width) * 4);
}

}  // namespace velmora::native::linux_platform
