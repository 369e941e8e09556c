#include "recording/shortcut_badge_bitmap.h"

#include "recording/shortcut_badge_renderer.h"

namespace velmora::native::recording {

std::optional<ShortcutBadgeBitmap> shortcut_badge_bitmap(const std::vector<std::string>& keys, double render_width,
                                                         double render_height, double scale) {
  // The renderer refuses what the export refuses: keys outside the shortcut
  // rule, render sides and scales out of range, bitmaps above its limits.
  auto badge = ShortcutBadgeRenderer::image(keys, video_edit_models::InteractionShortcutStyleDTO::dark, render_width,
                                            render_height, scale);
  if (!badge) return std::nullopt;
  const image::RectF plate{badge->rect.x, render_height - badge->rect.y - badge->rect.height, badge->rect.width,
                           badge->rect.height};
  return ShortcutBadgeBitmap{std::move(badge->bitmap), plate};
}

}  // namespace velmora::native::recording
