#include "linux/unshared_windows.h"

#include <poll.h>
#include <xcb/damage.h>

#include <algorithm>
#include <memory>
#include <cstring>
#include <optional>
#include <string>

#include "linux/viewable_windows.h"
#include "linux/xcb_reply.h"
#include "recording/exclusion_repair_plan.h"

namespace velmora::native::linux_platform {

using screenshot::PixelRect;

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name, bool only_if_exists) {
  XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, only_if_exists ? 1 : 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : XCB_NONE;
}

bool marked_unshared(xcb_connection_t* c, xcb_window_t window, xcb_atom_t sharing) {
  XcbReply<xcb_get_property_reply_t> value(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, sharing, XCB_ATOM_CARDINAL, 0, 1), nullptr));
  return value && value->format == 32 && xcb_get_property_value_length(value.get()) >= 4 &&
         *static_cast<const std::uint32_t*>(xcb_get_property_value(value.get())) == 0;
}

// The top-level itself, or one of its children: the client a window manager framed.
bool top_level_unshared(xcb_connection_t* c, xcb_window_t top, xcb_atom_t sharing) {
  if (marked_unshared(c, top, sharing)) return true;
  XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr));
  if (!tree) return false;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
    if (marked_unshared(c, children[i], sharing)) return true;
  return false;
}

using Clock = std::chrono::steady_clock;

}  // namespace

std::vector<UnsharedWindow> unshared_windows(xcb_connection_t* c, xcb_window_t root, const PixelRect& area) {
  // Only a window that set the property made the atom exist.
  const xcb_atom_t sharing = atom(c, "_VELMORA_CAPTURE_SHARING", true);
  if (sharing == XCB_NONE) return {};
  std::vector<UnsharedWindow> found;
  for (const ViewableWindow& window : viewable_children(c, root)) {
    if (!recording::intersection(window.bounds, area)) continue;
    if (top_level_unshared(c, window.id, sharing)) found.push_back({window.id, window.bounds});
  }
  return found;
}

bool compositing_manager_runs(xcb_connection_t* c, int screen_number) {
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen_number);
  const xcb_atom_t selection = atom(c, name.c_str(), true);
  if (selection == XCB_NONE) return false;
  XcbReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
  return owner && owner->owner != XCB_NONE;
}

namespace {

// A DAMAGE object on the root, or none without the extension.
struct RootDamage {
  xcb_connection_t* c;
  xcb_damage_damage_t damage = XCB_NONE;
  std::uint8_t notify = 0;

  RootDamage(xcb_connection_t* connection, xcb_window_t root) : c(connection) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_damage_id);
    if (!extension || !extension->present) return;
    XcbReply<xcb_damage_query_version_reply_t> version(
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    if (!version) return;
    damage = xcb_generate_id(c);
    XcbReply<xcb_generic_error_t> refused(
        xcb_request_check(c, xcb_damage_create_checked(c, damage, root, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX)));
    if (refused) damage = XCB_NONE;
    notify = extension->first_event + XCB_DAMAGE_NOTIFY;
  }
  RootDamage(const RootDamage&) = delete;
  RootDamage& operator=(const RootDamage&) = delete;
  ~RootDamage() {
    if (damage != XCB_NONE) xcb_damage_destroy(c, damage);
    xcb_flush(c);
  }

  // Damage inside `watched` (none: anywhere) moves `last_damage` and sets `drawn`.
  void take_events(const std::optional<PixelRect>& watched) {
    while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
      XcbReply<xcb_generic_event_t> event(raw);
      if (damage == XCB_NONE || (event->response_type & 0x7f) != notify) continue;
      const auto* e = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
      const PixelRect changed{e->area.x, e->area.y, e->area.width, e->area.height};
      if (!watched || recording::intersection(changed, *watched)) {
        last_damage = Clock::now();
        drawn = true;
      }
    }
  }

  // Takes the report of the root's whole area the server sends as soon as the
  // damage object exists, already queued: taken later, it would count as new
  // damage. Quiet time is counted from here. Without the extension nothing
  // is ever seen, so drawing is taken to have happened until a quiet time
  // has passed.
  void begin(const std::optional<PixelRect>& watched) {
    take_events(watched);
    last_damage = Clock::now();
    drawn = damage == XCB_NONE;
  }

  // Until `watched` has been quiet for `quiet` since its last damage, or `deadline`.
  void wait_for_quiet(const std::optional<PixelRect>& watched, std::chrono::milliseconds quiet,
                      Clock::time_point deadline) {
    take_events(watched);
    while (Clock::now() < deadline && Clock::now() - last_damage < quiet && !xcb_connection_has_error(c)) {
      const auto wait = std::min(deadline, last_damage + quiet) - Clock::now();
      pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) + 1);
      take_events(watched);
    }
  }

  void wait_until_quiet(const std::optional<PixelRect>& watched, std::chrono::milliseconds quiet,
                        std::chrono::milliseconds limit) {
    begin(watched);
    wait_for_quiet(watched, quiet, Clock::now() + limit);
  }

  Clock::time_point last_damage = Clock::now();
  bool drawn = false;
};

struct Disconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

class XRepaintWatch final : public screenshot::RepaintWatch {
 public:
  XRepaintWatch(std::unique_ptr<xcb_connection_t, Disconnect> c, xcb_window_t root, std::chrono::milliseconds quiet,
                std::chrono::milliseconds limit)
      : c_(std::move(c)), damage_(c_.get(), root), quiet_(quiet), deadline_(Clock::now() + limit) {
    damage_.begin(std::nullopt);
  }

  bool unchanged_once_quiet() override {
    if (expired_) return true;
    damage_.wait_for_quiet(std::nullopt, quiet_, deadline_);
    expired_ = Clock::now() >= deadline_;
    const bool unchanged = !damage_.drawn;
    damage_.drawn = false;
    return unchanged;
  }

 private:
  std::unique_ptr<xcb_connection_t, Disconnect> c_;
  RootDamage damage_;  // after the connection, so that it goes first
  std::chrono::milliseconds quiet_;
  Clock::time_point deadline_;
  bool expired_ = false;
};

}  // namespace

WindowsMovedAside::WindowsMovedAside(xcb_connection_t* c, xcb_window_t root, std::vector<UnsharedWindow> windows,
                                     const PixelRect& watched, std::chrono::milliseconds limit)
    : c_(c), windows_(std::move(windows)) {
  RootDamage damage(c_, root);
  // Far to the left, on no monitor: a window is never wider than the 16-bit space.
  for (const UnsharedWindow& w : windows_) {
    const std::int32_t away[] = {-32000, static_cast<std::int32_t>(w.bounds.y)};
    xcb_configure_window(c_, w.top_level, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                         reinterpret_cast<const std::uint32_t*>(away));
  }
  xcb_flush(c_);
  // The windows beneath repaint what was uncovered at their own pace.
  damage.wait_until_quiet(watched, std::chrono::milliseconds(60), limit);
}

std::unique_ptr<screenshot::RepaintWatch> watch_repaints(std::chrono::milliseconds quiet,
                                                         std::chrono::milliseconds limit) {
  int screen_number = 0;
  std::unique_ptr<xcb_connection_t, Disconnect> c(xcb_connect(nullptr, &screen_number));
  if (xcb_connection_has_error(c.get())) return nullptr;
  const xcb_setup_t* setup = xcb_get_setup(c.get());
  auto it = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  // A compositing manager paints the screen itself, from every window's pixels.
  if (!it.rem || compositing_manager_runs(c.get(), screen_number)) return nullptr;
  const xcb_window_t root = it.data->root;
  return std::make_unique<XRepaintWatch>(std::move(c), root, quiet, limit);
}

WindowsMovedAside::~WindowsMovedAside() {
  for (const UnsharedWindow& w : windows_) {
    const std::int32_t back[] = {static_cast<std::int32_t>(w.bounds.x), static_cast<std::int32_t>(w.bounds.y)};
    xcb_configure_window(c_, w.top_level, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                         reinterpret_cast<const std::uint32_t*>(back));
  }
  xcb_flush(c_);
}

}  // namespace velmora::native::linux_platform
