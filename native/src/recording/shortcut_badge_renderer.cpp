#include "recording/shortcut_badge_renderer.h"

#include <algorithm>
#include <string_view>

namespace velmora::native::recording {
namespace {

using video_edit_models::InteractionShortcutStyleDTO;

std::string_view linux_name(std::string_view key) {
  if (key == "Option") return "Alt";
  if (key == "Command") return "Super";
  return key;
}

// Sizes follow the surface height so a badge reads the same on every export.
constexpr double kFontShare = 0.028;
constexpr double kMinFontPx = 12;
constexpr double kPadX = 0.8;  // of the font size
constexpr double kPadY = 0.45;
constexpr double kBottomShare = 0.06;

}  // namespace

std::string ShortcutBadgeRenderer::label(const std::vector<std::string>& keys) {
  std::string text;
  for (const auto& key : keys) {
    if (!text.empty()) text += " + ";
    text += linux_name(key);
  }
  return text;
}

ShortcutBadgeLayout ShortcutBadgeRenderer::layout(const std::vector<std::string>& keys,
                                                  InteractionShortcutStyleDTO style, double render_width,
                                                  double render_height) {
  ShortcutBadgeLayout out;
  out.text = label(keys);
  out.font_px = std::max(kMinFontPx, kFontShare * render_height);
  const image::TextExtent extent = image::measure_line(out.text, out.font_px);
  const double height = extent.height + 2 * kPadY * out.font_px;
  const double width = std::min(extent.width + 2 * kPadX * out.font_px, std::max(height, render_width * 0.9));
  const double bottom = render_height * (1 - kBottomShare);
  out.rect = {(render_width - width) / 2, bottom - height, width, height};
  switch (style) {
    case InteractionShortcutStyleDTO::dark:
      out.fill = {0.07, 0.08, 0.10, 0.82};
      out.text_color = {1, 1, 1, 1};
      out.corner_radius = 0.3 * height;
      break;
    case InteractionShortcutStyleDTO::light:
      out.fill = {1, 1, 1, 0.92};
      out.text_color = {0.07, 0.08, 0.10, 1};
      out.corner_radius = 0.3 * height;
      break;
    case InteractionShortcutStyleDTO::minimal:
      out.fill = {0, 0, 0, 0.45};
      out.text_color = {1, 1, 1, 1};
      out.corner_radius = 0.5 * height;
      break;
  }
  return out;
}

void ShortcutBadgeRenderer::draw(const ShortcutBadgeLayout& layout, image::Painter& painter) {
  painter.fill_rounded_rect(layout.rect, layout.corner_radius, layout.fill);
  painter.save();
  painter.clip(layout.rect);
  painter.draw_line_centred({layout.rect.x + layout.rect.width / 2, layout.rect.y + layout.rect.height / 2},
                            layout.text, {layout.font_px, layout.text_color});
  painter.restore();
}

}  // namespace velmora::native::recording
