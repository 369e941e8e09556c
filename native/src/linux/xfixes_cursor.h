#pragma once
// The pointer's picture as XFixes hands it out, and its drawing over a
// recorded frame. Grab thread only; inside linux/ only.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "recording/exclusion_repair_plan.h"
#include "recording/screen_capture_stream.h"

namespace velmora::native::linux_platform {

class XfixesCursor {
 public:
  using Point = std::pair<std::int64_t, std::int64_t>;  // root pixels

  // Reads the cursor shown now; a reply that is missing or short keeps the
  // picture read before.
  void fetch(xcb_connection_t* c);
  // The cursor's rectangle in root pixels with its hot spot at `at`; none
  // before a picture was read.
  std::optional<recording::PixelRect> rectangle(Point at) const;
  // Blends the cursor at `at` over `frame`, which shows `area` (root pixels).
  void draw(recording::ScreenFrame& frame, Point at, const recording::PixelRect& area) const;

 private:
  struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t hot_x = 0;
    std::int32_t hot_y = 0;
    std::vector<std::uint32_t> argb;  // premultiplied
  };
  std::optional<Picture> picture_;
};

}  // namespace velmora::native::linux_platform
