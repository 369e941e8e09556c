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
  const std::uint32_t values[] = {rgb, 0};
  xcb_create_gc(c_, gc, screen->root, XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE, values);
  const xcb_rectangle_t rect{x, y, width, height};
  xcb_poly_fill_rectangle(c_, screen->root, gc, 1, &rect);
  xcb_free_gc(c_, gc);
  // A round trip: every request before it has been carried out.
  std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

}  // namespace velmora::native::testing
