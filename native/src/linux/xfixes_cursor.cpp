/*
 * Keeps the last complete cursor picture from the X server and blends it into captured frames.
 * Fetching replaces the picture, while placing and drawing only read it, so one fetch can serve
 * many frames at different pointer positions. Until a fetch succeeds, drawing leaves the frame
 * untouched.
 */
#include "linux/xfixes_cursor.h"

#include <xcb/xfixes.h>

#include "linux/xcb_reply.h"

namespace velmora::native::linux_platform {

using recording::PixelRect;

void XfixesCursor::fetch(xcb_connection_t* c) {
  XcbReply<xcb_xfixes_get_cursor_image_reply_t> reply(
      xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
  if (!reply) return;
  Picture picture{reply->width, reply->height, reply->xhot, reply->yhot, {}};
  const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
  picture.argb.assign(pixels, pixels + xcb_xfixes_get_cursor_image_cursor_image_length(reply.get()));
  // Drawing indexes width times height pixels without further checks, so a shorter picture must
  // never be stored.
  if (picture.argb.size() < static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) return;
  picture_ = std::move(picture);
}

std::optional<PixelRect> XfixesCursor::rectangle(Point at) const {
  if (!picture_) return std::nullopt;
  return PixelRect{at.first - picture_->hot_x, at.second - picture_->hot_y, picture_->width, picture_->height};
}

void XfixesCursor::draw(recording::ScreenFrame& frame, Point at, const PixelRect& area) const {
  if (!picture_) return;
  const auto rect = rectangle(at);
  const auto shown = recording::intersection(*rect, area);
  if (!shown) return;
  for (std::int64_t y = shown->y; y < shown->y + shown->height; ++y) {
    // Clipping keeps both offsets from going negative: with the cursor's left edge at 95 and the
    // area's at 100, five source pixels are skipped and drawing starts in column 0.
    const std::uint32_t* from = picture_->argb.data() + (y - rect->y) * picture_->width + (shown->x - rect->x);
    std::uint8_t* to = frame.bgrx.data() + (y - area.y) * frame.stride + (shown->x - area.x) * 4;
    for (std::int64_t x = 0; x < shown->width; ++x, ++from, to += 4) {
      const std::uint32_t p = *from;
      // Colours are already multiplied by alpha, so only the frame's share is scaled; 127 rounds
      // to nearest. With alpha 128, colour 128 over 200 gives 128 + (200 * 127 + 127) / 255 = 228.
      const unsigned keep = 255u - (p >> 24);
      to[0] = static_cast<std::uint8_t>((p & 0xFF) + (to[0] * keep + 127) / 255);
      to[1] = static_cast<std::uint8_t>(((p >> 8) & 0xFF) + (to[1] * keep + 127) / 255);
      to[2] = static_cast<std::uint8_t>(((p >> 16) & 0xFF) + (to[2] * keep + 127) / 255);
    }
  }
}

}  // namespace velmora::native::linux_platform
