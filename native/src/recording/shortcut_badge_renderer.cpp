/*
 * Measures a shortcut badge and paints it, either through a caller's painter or into a bitmap of
 * its own. Both ways use the same layout in unscaled render units and end in draw_scaled, the one
 * place that applies a scale and a shift, so their proportions agree. Only the bitmap way checks
 * its input; layout and draw take what they are given. No state is kept between calls.
 */
#include "recording/shortcut_badge_renderer.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "recording/interaction_shortcut_privacy.h"

namespace velmora::native::recording {
namespace {

using video_edit_models::InteractionShortcutStyleDTO;

// The view points into the key or at a literal, so it must not outlive the key.
std::string_view linux_name(std::string_view key) {
  if (key == "Option") return "Alt";
  if (key == "Command") return "Super";
  return key;
}

constexpr double kFontShare = 0.026;  // of the shorter render side
// Takes over once the shorter side falls below about 538 units, where 0.026 of it would be under
// 14.
constexpr double kMinFontPx = 14;
constexpr double kMarginX = 0.9;  // of the font size
constexpr double kMarginY = 0.55;
constexpr double kBottomShare = 0.055;  // of the render height
constexpr double kCornerShare = 0.28;   // of the plate height
constexpr double kLargestRenderSide = 32'768;
constexpr double kLargestScale = 4;
constexpr double kLargestBitmapWidth = 8'192;
constexpr double kLargestBitmapHeight = 2'048;

image::Rgba grey(double level, double alpha) { return {level, level, level, alpha}; }

bool within(double v, double most) { return std::isfinite(v) && v > 0 && v <= most; }

// The shift is added before scaling, so it counts in render units. Plate, corner and font share
// the scale, which keeps the text centred and in proportion.
void draw_scaled(const ShortcutBadgeLayout& layout, image::Painter& painter, double scale, image::PointF shift) {
  const image::RectF plate{(layout.rect.x + shift.x) * scale, (layout.rect.y + shift.y) * scale,
                           layout.rect.width * scale, layout.rect.height * scale};
  painter.fill_rounded_rect(plate, layout.corner_radius * scale, layout.background);
  painter.draw_line_centred({plate.x + plate.width / 2, plate.y + plate.height / 2}, layout.text,
                            {layout.font_px * scale, layout.text_color, ShortcutBadgeRenderer::kFontFamily});
}

}  // namespace

std::string ShortcutBadgeRenderer::label(const std::vector<std::string>& keys) {
  std::string text;
  for (const auto& key : keys) {
    if (!text.empty()) text += kSeparator;
    text += linux_name(key);
  }
  return text;
}

ShortcutBadgeLayout ShortcutBadgeRenderer::layout(const std::vector<std::string>& keys,
                                                  InteractionShortcutStyleDTO style, double render_width,
                                                  double render_height) {
  ShortcutBadgeLayout out;
  out.text = label(keys);
  out.font_px = std::max(std::min(render_width, render_height) * kFontShare, kMinFontPx);
  out.bounds = image::measure_line(out.text, out.font_px, kFontFamily);
  // At 1920 x 1080 the font is 28.08, so the margins are 25.27 and 15.44. A text box of 300 x 34
  // then gives a plate of about 350.5 x 64.9 at x 784.7, y 955.7.
  const double margin_x = out.font_px * kMarginX;
  const double margin_y = out.font_px * kMarginY;
  const double width = out.bounds.width + 2 * margin_x;
  const double height = out.bounds.height + 2 * margin_y;
  // Centred also when it is wider than the picture (x is then negative).
  out.rect = {(render_width - width) * 0.5, render_height - render_height * kBottomShare - height, width, height};
  out.corner_radius = height * kCornerShare;
  // A style without a case here would keep the colours ShortcutBadgeLayout starts with.
  switch (style) {
    case InteractionShortcutStyleDTO::dark:
      out.text_color = grey(1, 1);
      out.background = grey(0.04, 0.88);
      break;
    case InteractionShortcutStyleDTO::light:
      out.text_color = grey(0.05, 1);
      out.background = grey(1, 0.9);
      break;
    case InteractionShortcutStyleDTO::minimal:
      out.text_color = grey(1, 1);
      out.background = grey(0, 0.45);
      break;
  }
  return out;
}

void ShortcutBadgeRenderer::draw(const ShortcutBadgeLayout& layout, image::Painter& painter) {
  draw_scaled(layout, painter, 1, {0, 0});
}

std::optional<ShortcutBadgeImage> ShortcutBadgeRenderer::image(const std::vector<std::string>& keys,
                                                               InteractionShortcutStyleDTO style, double render_width,
                                                               double render_height, double scale) {
  if (!InteractionShortcutPrivacy::is_valid(keys) || !within(render_width, kLargestRenderSide) ||
      !within(render_height, kLargestRenderSide) || !within(scale, kLargestScale))
    return std::nullopt;
  const ShortcutBadgeLayout badge = layout(keys, style, render_width, render_height);
  // Rounding up keeps the last, partly covered pixel: 350.5 units at scale 1.5 are 525.75, so 526
  // pixels.
  const double pixel_width = std::ceil(badge.rect.width * scale);
  const double pixel_height = std::ceil(badge.rect.height * scale);
  // Compared as doubles, because converting one too large for std::int32_t is undefined; the
  // negated tests also refuse NaN.
  if (!(pixel_width > 0) || !(pixel_height > 0) || pixel_width > kLargestBitmapWidth ||
      pixel_height > kLargestBitmapHeight)
    return std::nullopt;
  auto bitmap = image::Image::create(static_cast<std::int32_t>(pixel_width), static_cast<std::int32_t>(pixel_height));
  if (!bitmap) return std::nullopt;
  {
    // The painter's scope ends before the bitmap is moved out below.
    const auto painter = image::open_painter(*bitmap);
    if (!painter) return std::nullopt;
    // Moves the plate's corner to the bitmap's origin; the returned rect keeps its place in the
    // render space.
    draw_scaled(badge, *painter, scale, {-badge.rect.x, -badge.rect.y});
    painter->flush();
  }
  return ShortcutBadgeImage{std::move(*bitmap), badge.rect};
}

}  // namespace velmora::native::recording
