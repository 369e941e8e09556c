#include "recording/shortcut_badge_bitmap.h"

#include <cmath>

#include "recording/shortcut_badge_renderer.h"

namespace velmora::native::recording {
namespace {

constexpr double kMaxRenderSide = 32768;
constexpr double kMaxScale = 4;
constexpr double kMaxBitmapWidth = 8192;
constexpr double kMaxBitmapHeight = 2048;
constexpr std::size_t kMaxKeys = 5;

bool in_range(double v, double max) { return std::isfinite(v) && v > 0 && v <= max; }

}  // namespace

std::optional<ShortcutBadgeBitmap> shortcut_badge_bitmap(const std::vector<std::string>& keys, double render_width,
                                                         double render_height, double scale) {
  if (keys.empty() || keys.size() > kMaxKeys) return std::nullopt;
  if (!in_range(render_width, kMaxRenderSide) || !in_range(render_height, kMaxRenderSide) ||
      !in_range(scale, kMaxScale))
    return std::nullopt;
  const ShortcutBadgeLayout layout = ShortcutBadgeRenderer::layout(
      keys, video_edit_models::InteractionShortcutStyleDTO::dark, render_width, render_height);
  const double pixel_width = std::ceil(layout.rect.width * scale);
  const double pixel_height = std::ceil(layout.rect.height * scale);
  if (!(pixel_width > 0) || !(pixel_height > 0) || pixel_width > kMaxBitmapWidth || pixel_height > kMaxBitmapHeight)
    return std::nullopt;
  auto picture = image::Image::create(static_cast<std::int32_t>(pixel_width), static_cast<std::int32_t>(pixel_height));
  if (!picture) return std::nullopt;
  // The same badge laid out at the bitmap's own scale, moved to its corner.
  ShortcutBadgeLayout local = ShortcutBadgeRenderer::layout(
      keys, video_edit_models::InteractionShortcutStyleDTO::dark, render_width * scale, render_height * scale);
  local.rect.x = 0;
  local.rect.y = 0;
  auto painter = image::open_painter(*picture);
  if (!painter) return std::nullopt;
  ShortcutBadgeRenderer::draw(local, *painter);
  painter->flush();
  const image::RectF plate{layout.rect.x, render_height - layout.rect.y - layout.rect.height, layout.rect.width,
                           layout.rect.height};
  return ShortcutBadgeBitmap{std::move(*picture), plate};
}

}  // namespace velmora::native::recording
