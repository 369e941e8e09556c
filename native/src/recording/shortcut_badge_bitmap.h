#pragma once
// A bitmap of just the shortcut badge, for the live overlay, with the plate's
// rectangle in render space (origin bottom-left, y upwards).

#include <optional>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/painter.h"

namespace velmora::native::recording {

struct ShortcutBadgeBitmap {
  image::Image picture;  // ceil(plate × scale) pixels
  image::RectF rect;     // the plate, render-space units
};

// The export's badge drawn by ShortcutBadgeRenderer, in its dark style. None
// when the keys, the render size (finite, 0 < side <= 32,768), the scale
// (finite, 0 < scale <= 4) or the bitmap (at most 8,192 x 2,048) is refused.
std::optional<ShortcutBadgeBitmap> shortcut_badge_bitmap(const std::vector<std::string>& keys, double render_width,
                                                         double render_height, double scale);

}  // namespace velmora::native::recording
