/*
 * Draws on the root window of a display and reads single pixels back, over a connection that lives
 * as long as the object. Both operations take the first screen from the setup data, which a failed
 * connection does not have, so connected() has to be true before either is used.
 */
#include "linux/root_painter.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace velmora::native::testing {

RootPainter::RootPainter(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {}

RootPainter::~RootPainter() { xcb_disconnect(c_); }

bool RootPainter::connected() const { return !xcb_connection_has_error(c_); }

void RootPainter::fill(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height, std::uint32_t rgb) {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  const xcb_gcontext_t gc = xcb_generate_id(c_);
  // Values follow the order of the mask bits, foreground first. The 0 is ClipByChildren, so mapped
  // child windows are not painted over.
  const std::uint32_t values[] = {rgb, 0};
  xcb_create_gc(c_, gc, screen->root, XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE, values);
  const xcb_rectangle_t rect{x, y, width, height};
  xcb_poly_fill_rectangle(c_, screen->root, gc, 1, &rect);
  xcb_free_gc(c_, gc);
  // A round trip: every request before it has been carried out.
  std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

std::optional<std::uint32_t> RootPainter::shown(std::int16_t x, std::int16_t y) {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  xcb_get_image_reply_t* reply =
      xcb_get_image_reply(c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, x, y, 1, 1, ~0u), nullptr);
  if (!reply) return std::nullopt;
  std::optional<std::uint32_t> rgb;
  if (xcb_get_image_data_length(reply) >= 4) {
    const std::uint8_t* bgrx = xcb_get_image_data(reply);
    // The bytes are read as blue, green, red: 00 80 FF gives 0xFF8000.
    rgb = static_cast<std::uint32_t>(bgrx[2]) << 16 | static_cast<std::uint32_t>(bgrx[1]) << 8 | bgrx[0];
  }
  std::free(reply);
  return rgb;
}

}  // namespace velmora::native::testing
