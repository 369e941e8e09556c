#pragma once
// The badge that shows a pressed keyboard shortcut: the key names joined by
// "  +  " on a rounded, semi-transparent plate, centred horizontally with its
// bottom edge 5.5 % of the height above the bottom of the picture. The live
// overlay asks for a small bitmap of just the plate; the edit export draws the
// layout straight into its output frame, so both look the same.
//
// Sizes follow the shorter side of the render space (points live, output
// pixels at export); the face is Nimbus Sans Bold. Option and Command are
// shown by their Linux names, Alt and Super. Stateless; any thread.

#include <optional>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/painter.h"
#include "video_edit_models/edit_enums.h"

namespace velmora::native::recording {

struct ShortcutBadgeLayout {
  std::string text;
  double font_px = 0;
  image::TextExtent bounds;  // the typographic box of the text
  image::RectF rect;         // the plate in render space, origin top-left
  double corner_radius = 0;
  image::Rgba background;
  image::Rgba text_color;
  bool operator==(const ShortcutBadgeLayout&) const = default;
};

struct ShortcutBadgeImage {
  image::Image bitmap;  // exactly the plate at the asked scale; transparent outside the rounded plate
  image::RectF rect;    // the plate in render space, origin top-left
};

class ShortcutBadgeRenderer {
 public:
  static constexpr const char* kFontFamily = "Nimbus Sans";
  static constexpr const char* kSeparator = "  +  ";

  // The text of a key list ("Super  +  Shift  +  4").
  static std::string label(const std::vector<std::string>& keys);

  // No checks; always answers.
  static ShortcutBadgeLayout layout(const std::vector<std::string>& keys,
                                    video_edit_models::InteractionShortcutStyleDTO style, double render_width,
                                    double render_height);
  // Into a painter whose space is the render space.
  static void draw(const ShortcutBadgeLayout& layout, image::Painter& painter);

  // Nothing for keys the shortcut rule refuses, a render side that is not
  // in (0, 32768], a scale not in (0, 4], or a bitmap above 8192 x 2048.
  static std::optional<ShortcutBadgeImage> image(const std::vector<std::string>& keys,
                                                 video_edit_models::InteractionShortcutStyleDTO style,
                                                 double render_width, double render_height, double scale);
};

}  // namespace velmora::native::recording
