#pragma once
// The badge that shows a pressed keyboard shortcut over a recording: the key
// names joined into one label inside a rounded pill, centred near the bottom
// edge of the surface. Linux key names replace the recorder's own ones
// (Option is Alt, Command is Super).

#include <string>
#include <vector>

#include "image/painter.h"
#include "video_edit_models/edit_enums.h"

namespace velmora::native::recording {

struct ShortcutBadgeLayout {
  image::RectF rect;  // pixels of the render surface, origin top-left
  double corner_radius = 0;
  image::Rgba fill;
  image::Rgba text_color;
  std::string text;
  double font_px = 0;
  bool operator==(const ShortcutBadgeLayout&) const = default;
};

class ShortcutBadgeRenderer {
 public:
  // The label of a key list ("Control + Shift + 4").
  static std::string label(const std::vector<std::string>& keys);

  static ShortcutBadgeLayout layout(const std::vector<std::string>& keys,
                                    video_edit_models::InteractionShortcutStyleDTO style, double render_width,
                                    double render_height);
  static void draw(const ShortcutBadgeLayout& layout, image::Painter& painter);
};

}  // namespace velmora::native::recording
