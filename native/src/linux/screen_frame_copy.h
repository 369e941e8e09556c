#pragma once
// Rectangles of root pixels copied or blackened in a recorded frame, for the
// grab of a window and the repair of the windows kept out. Inside linux/ only.

#include <cstdint>

#include "recording/exclusion_repair_plan.h"
#include "recording/screen_capture_stream.h"

namespace velmora::native::linux_platform {

// Copies `area` (root pixels) from pixels laid out with their top-left at
// (`x`, `y`) into the frame whose top-left is (`frame_x`, `frame_y`); with
// `blend`, the source is premultiplied and laid over what the frame holds.
void copy_into_frame(const std::uint8_t* source, std::int64_t x, std::int64_t y, std::int64_t stride,
                     const recording::PixelRect& area, recording::ScreenFrame& frame, std::int64_t frame_x,
                     std::int64_t frame_y, bool blend);

// Paints `area` (root pixels) black in the frame whose top-left is
// (`frame_x`, `frame_y`).
void fill_black_in_frame(const recording::PixelRect& area, recording::ScreenFrame& frame, std::int64_t frame_x,
                         std::int64_t frame_y);

}  // namespace velmora::native::linux_platform
