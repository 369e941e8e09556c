/*
 * Asks the X server where the main monitor starts and how far the desktop is scaled, so that pixel
 * rectangles can be turned into points. read_screen_geometry opens a short-lived connection, finds
 * the root window of the default screen, takes the origin from RandR and the scale from the
 * resource text kept on that root. Without a connection or screen there is no geometry, while a
 * missing monitor or DPI only leaves the defaults of ScreenGeometry in place.
 */
#include "linux/x11_screen_geometry.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace velmora::linux_platform {

namespace {

// XCB hands out replies as malloc blocks, so they must go back through free, not delete.
struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;
struct Disconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

std::string_view trim(std::string_view s) {
  auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

// The origin shifts only the position; sizes are just scaled. With origin_x 1920 and scale 2, x
// 2120 becomes 100 and width 400 becomes 200.
platform::types::Rect ScreenGeometry::to_points(double x, double y, double width, double height) const {
  return {(x - origin_x) / scale, (y - origin_y) / scale, width / scale, height / scale};
}

std::optional<double> dpi_from_resources(std::string_view resources) {
  std::optional<double> dpi;
  while (!resources.empty()) {
    auto end = resources.find('\n');
    std::string_view line = resources.substr(0, end);
    resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
    auto colon = line.find(':');
    if (colon == std::string_view::npos || trim(line.substr(0, colon)) != "Xft.dpi") continue;
    std::string_view text = trim(line.substr(colon + 1));
    double value = 0;
    // The whole value must be a number, so "96dpi" does not count, and such a line also clears a
    // good value found before it.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // As in the resource database, a later line overrides an earlier one.
    if (ec == std::errc{} && ptr == text.data() + text.size() && std::isfinite(value) && value > 0)
      dpi = value;
    else
      dpi.reset();
  }
  return dpi;
}

std::optional<ScreenGeometry> read_screen_geometry() {
  int screen_number = 0;
  std::unique_ptr<xcb_connection_t, Disconnect> c(xcb_connect(nullptr, &screen_number));
  // xcb_connect returns an object even when it fails, so the error state has to be asked for.
  if (!c || xcb_connection_has_error(c.get())) return std::nullopt;
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return std::nullopt;
  xcb_window_t root = screens.data->root;

  ScreenGeometry g;
  Reply<xcb_randr_get_monitors_reply_t> monitors(
      xcb_randr_get_monitors_reply(c.get(), xcb_randr_get_monitors(c.get(), root, 1), nullptr));
  if (monitors) {
    bool found = false;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
      // The first monitor serves until a primary one turns up, which ends the search.
      if (!found || it.data->primary) {
        g.origin_x = it.data->x;
        g.origin_y = it.data->y;
        found = true;
        if (it.data->primary) break;
      }
    }
  }
  // The length counts 4-byte units, so up to 4 MiB of text is read.
  Reply<xcb_get_property_reply_t> resources(xcb_get_property_reply(
      c.get(), xcb_get_property(c.get(), 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 20), nullptr));
  if (resources && resources->format == 8) {
    std::string_view text(static_cast<const char*>(xcb_get_property_value(resources.get())),
                          static_cast<std::size_t>(xcb_get_property_value_length(resources.get())));
    // 96 DPI is scale 1, so 144 gives 1.5.
    if (auto dpi = dpi_from_resources(text)) g.scale = *dpi / 96.0;
  }
  return g;
}

}  // namespace velmora::linux_platform
