/*
 * Reads from the X server where the primary monitor starts and how many pixels make a point, and
 * converts root pixels to points. read keeps its connection between calls and combines a monitor
 * reply and a resource reply into one ScreenGeometry. dpi_from_resources supplies the DPI that
 * core::x11_points_scale turns into the scale.
 */
#include "platform/linux/x11_screen_geometry.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/points_scale.h"
#include "platform/linux/xcb_handles.h"

namespace velmora::platform::linux {

namespace {

using Disconnect = XcbDisconnect;
template <class T>
using Reply = XcbReply<T>;

std::string_view trim(std::string_view s) {
  auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

// The origin moves the position but not the size. With origin_x 1920 and scale 2, x 2120 and width
// 400 become 100 and 200.
platform::types::Rect ScreenGeometry::to_points(double x, double y, double width, double height) const {
  return {(x - origin_x) / scale, (y - origin_y) / scale, width / scale, height / scale};
}

std::optional<double> dpi_from_resources(std::string_view resources) {
  std::optional<double> dpi;
  while (!resources.empty()) {
    auto end = resources.find('\n');
    std::string_view line = resources.substr(0, end);
    // The last line may have no newline; emptying the rest then ends the loop.
    resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
    auto colon = line.find(':');
    if (colon == std::string_view::npos || trim(line.substr(0, colon)) != "Xft.dpi") continue;
    std::string_view text = trim(line.substr(colon + 1));
    double value = 0;
    // The number must fill the whole text: "96" gives 96, while "96dpi" is refused and also clears
    // a value found on an earlier line.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // As in the resource database, a later line overrides an earlier one.
    if (ec == std::errc{} && ptr == text.data() + text.size() && std::isfinite(value) && value > 0)
      dpi = value;
    else
      dpi.reset();
  }
  return dpi;
}

struct ScreenGeometryReader::Connection {
  std::unique_ptr<xcb_connection_t, Disconnect> c;
  xcb_window_t root = 0;
};

ScreenGeometryReader::ScreenGeometryReader() = default;
ScreenGeometryReader::~ScreenGeometryReader() = default;

std::optional<ScreenGeometry> ScreenGeometryReader::read() {
  // An xcb connection in error does not recover, so it is dropped and a new one opened below.
  if (connection_ && xcb_connection_has_error(connection_->c.get())) connection_.reset();
  if (!connection_) {
    int screen_number = 0;
    std::unique_ptr<xcb_connection_t, Disconnect> c(xcb_connect(nullptr, &screen_number));
    if (!c || xcb_connection_has_error(c.get())) return std::nullopt;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
    // Steps to the default screen of the display; rem counts the screens left.
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return std::nullopt;
    connection_ = std::make_unique<Connection>(Connection{std::move(c), screens.data->root});
  }
  xcb_connection_t* c = connection_->c.get();
  xcb_window_t root = connection_->root;
  // Both asked before either answer is read.
  auto monitors_cookie = xcb_randr_get_monitors(c, root, 1);
  // The length is in 4-byte units, so this asks for at most 4 MiB.
  auto resources_cookie = xcb_get_property(c, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 20);

  ScreenGeometry g;
  Reply<xcb_randr_get_monitors_reply_t> monitors(xcb_randr_get_monitors_reply(c, monitors_cookie, nullptr));
  if (monitors) {
    bool found = false;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
      // The first monitor serves as a fallback until a primary one replaces it and ends the
      // search.
      if (!found || it.data->primary) {
        g.origin_x = it.data->x;
        g.origin_y = it.data->y;
        found = true;
        if (it.data->primary) break;
      }
    }
  }
  Reply<xcb_get_property_reply_t> resources(xcb_get_property_reply(c, resources_cookie, nullptr));
  std::optional<double> dpi;
  // Format 8 marks byte data. An unset property has format 0 and leaves dpi empty.
  if (resources && resources->format == 8) {
    std::string_view text(static_cast<const char*>(xcb_get_property_value(resources.get())),
                          static_cast<std::size_t>(xcb_get_property_value_length(resources.get())));
    dpi = dpi_from_resources(text);
  }
  g.scale = core::x11_points_scale(dpi);
  // A missing reply is tolerated on a live connection, but after a broken one the values in g may
  // be mere defaults, so none are returned.
  if (xcb_connection_has_error(c)) {
    connection_.reset();
    return std::nullopt;
  }
  return g;
}

}  // namespace velmora::platform::linux
