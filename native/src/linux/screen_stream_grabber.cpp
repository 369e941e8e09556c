#include "linux/screen_stream_grabber.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/res.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "core/log.h"
#include "linux/root_background.h"
#include "linux/viewable_windows.h"
#include "linux/xcb_reply.h"
#include "linux/xcb_screen.h"
#include "linux/xcb_shm_segment.h"
#include "recording/exclusion_repair_plan.h"
#include "screenshot/screen_geometry.h"

namespace velmora::native::linux_platform {

using recording::PixelRect;
using recording::ScreenFrame;
using recording::ScreenStreamStopReason;

namespace {

protocol::NativeFailure stream_failed(const char* call) {
  core::log::line("screen-stream-open-failed", {{"call", call}});
  return protocol::NativeServiceError{protocol::NativeErrorCode::recordingFailed, "The screen recording could not be completed.",
                                 true};
}

protocol::NativeFailure content_unavailable(const char* call) {
  core::log::line("screen-stream-open-failed", {{"call", call}});
  return protocol::NativeServiceError{protocol::NativeErrorCode::contentUnavailable,
                                 "Shareable screen content is temporarily unavailable.", true};
}

constexpr std::uint8_t kBadWindow = 3;
constexpr std::uint8_t kBadDrawable = 9;

struct Connection {
  xcb_connection_t* c = nullptr;
  ~Connection() {
    if (c) xcb_disconnect(c);
  }
};

struct CursorImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t xhot = 0;
  std::int32_t yhot = 0;
  std::vector<std::uint32_t> argb;  // premultiplied
};

struct NamedPixmap {
  xcb_pixmap_t id = XCB_NONE;
  PixelRect bounds;  // of the window, border included, in root pixels
};

struct Placed {
  xcb_window_t id = XCB_NONE;
  PixelRect bounds;       // border included, in root pixels
  std::int64_t origin_x;  // the window's own origin, inside the border
  std::int64_t origin_y;
  bool translucent = false;
};

// Copies `r` (root pixels) from pixels laid out with their top-left at
// (`x`, `y`) into the frame whose top-left is (`fx`, `fy`).
void copy_rect(const std::uint8_t* source, std::int64_t x, std::int64_t y, std::int64_t stride, const PixelRect& r,
               ScreenFrame& frame, std::int64_t fx, std::int64_t fy, bool blend) {
  for (std::int64_t row = 0; row < r.height; ++row) {
    const std::uint8_t* from = source + (r.y + row - y) * stride + (r.x - x) * 4;
    std::uint8_t* to = frame.bgrx.data() + (r.y + row - fy) * frame.stride + (r.x - fx) * 4;
    if (!blend) {
      std::memcpy(to, from, static_cast<std::size_t>(r.width) * 4);
      continue;
    }
    for (std::int64_t i = 0; i < r.width; ++i, from += 4, to += 4) {
      const unsigned keep = 255u - from[3];
      for (int k = 0; k < 3; ++k) to[k] = static_cast<std::uint8_t>(from[k] + (to[k] * keep + 127) / 255);
    }
  }
}

// The notifications of a background probe's short life: no change of the
// picture, nothing to look at again.
bool probe_event(RootBackground& background, std::uint8_t type, const xcb_generic_event_t* event) {
  xcb_window_t window = XCB_NONE;
  switch (type) {
    case XCB_CREATE_NOTIFY: window = reinterpret_cast<const xcb_create_notify_event_t*>(event)->window; break;
    case XCB_MAP_NOTIFY: window = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window; break;
    case XCB_UNMAP_NOTIFY: window = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window; break;
    case XCB_CONFIGURE_NOTIFY: window = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window; break;
    case XCB_DESTROY_NOTIFY: {
      window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
      if (!background.is_probe(window)) return false;
      background.probe_destroyed(window);
      return true;
    }
    default: return false;
  }
  return background.is_probe(window);
}

void fill_black(const PixelRect& r, ScreenFrame& frame, std::int64_t fx, std::int64_t fy) {
  for (std::int64_t row = 0; row < r.height; ++row)
    std::memset(frame.bgrx.data() + (r.y + row - fy) * frame.stride + (r.x - fx) * 4, 0,
                static_cast<std::size_t>(r.width) * 4);
}

}  // namespace

struct ScreenStreamGrabber::State {
  Connection connection;  // first: the members below still use it while they go
  xcb_connection_t* c = nullptr;
  xcb_window_t root = XCB_NONE;
  std::uint8_t damage_event = 0;
  std::uint8_t xfixes_event = 0;
  bool has_shape = false;
  bool has_res = false;
  bool redirected = false;
  xcb_atom_t sharing_atom = XCB_NONE;
  xcb_atom_t pid_atom = XCB_NONE;
  xcb_atom_t client_list_atom = XCB_NONE;
  xcb_atom_t root_pixmap_atom = XCB_NONE;
  xcb_atom_t setroot_atom = XCB_NONE;
  xcb_atom_t compositing_atom = XCB_NONE;  // _NET_WM_CM_S<screen>, owned by a compositing manager
  bool input_shapes = false;
  bool shows_cursor = false;

  // What is grabbed: root pixels for a display, pixels of the frame's pixmap
  // for a window.
  PixelRect source;
  bool window_target = false;
  xcb_window_t client = XCB_NONE;
  xcb_window_t frame = XCB_NONE;
  PixelRect frame_bounds;  // window target: the frame in root pixels
  bool frame_mapped = true;
  std::optional<NamedPixmap> target_pixmap;

  std::optional<ShmSegment> image;
  std::optional<ShmSegment> scratch;
  xcb_damage_damage_t damage = XCB_NONE;
  bool damaged = true;  // the first frame is always grabbed

  std::optional<CursorImage> cursor;
  bool cursor_changed = false;
  std::optional<std::pair<std::int64_t, std::int64_t>> pointer;  // root pixels

  std::vector<std::int32_t> excluded_pids;
  std::shared_ptr<const recording::OverlayWindowRegistry> overlays;
  std::shared_ptr<recording::ExcludedScreenArea> covered;
  std::uint64_t overlay_generation = 0;
  bool membership_stale = true;
  std::set<xcb_window_t> excluded;        // top-levels
  std::set<xcb_window_t> known_children;  // of the root, when `excluded` was found
  std::optional<RootBackground> background_source;  // display targets only
  std::map<xcb_window_t, NamedPixmap> pixmaps;

  ~State() {
    if (!c) return;
    for (const auto& [window, pixmap] : pixmaps) xcb_free_pixmap(c, pixmap.id);
    if (target_pixmap) xcb_free_pixmap(c, target_pixmap->id);
    if (damage != XCB_NONE) xcb_damage_destroy(c, damage);
    if (redirected) xcb_composite_unredirect_subwindows(c, root, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_flush(c);
  }

  bool extension(xcb_extension_t* id) const {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, id);
    return data && data->present;
  }

  xcb_atom_t atom(const char* name) const {
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
  }

  void select(xcb_window_t window, std::uint32_t mask) const {
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
  }

  xcb_window_t top_level(xcb_window_t window) const {
    for (int depth = 0; depth < 64; ++depth) {
      XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
      if (!tree || tree->parent == root || tree->parent == XCB_NONE) return window;
      window = tree->parent;
    }
    return window;
  }

  void fetch_cursor() {
    XcbReply<xcb_xfixes_get_cursor_image_reply_t> reply(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!reply) return;
    CursorImage image{reply->width, reply->height, reply->xhot, reply->yhot, {}};
    const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
    image.argb.assign(pixels, pixels + xcb_xfixes_get_cursor_image_cursor_image_length(reply.get()));
    if (image.argb.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) return;
    cursor = std::move(image);
  }

  // The cursor's rectangle in root pixels at a pointer position.
  std::optional<PixelRect> cursor_rect(std::pair<std::int64_t, std::int64_t> at) const {
    if (!cursor) return std::nullopt;
    return PixelRect{at.first - cursor->xhot, at.second - cursor->yhot, cursor->width, cursor->height};
  }

  // Where the frame's top-left lies in root pixels.
  std::pair<std::int64_t, std::int64_t> frame_origin() const {
    if (!window_target) return {source.x, source.y};
    return {frame_bounds.x + source.x, frame_bounds.y + source.y};
  }

  PixelRect frame_area() const {
    const auto [x, y] = frame_origin();
    return {x, y, source.width, source.height};
  }

  void forget_pixmap(xcb_window_t window) {
    if (auto it = pixmaps.find(window); it != pixmaps.end()) {
      xcb_free_pixmap(c, it->second.id);
      pixmaps.erase(it);
    }
    if (window_target && window == frame && target_pixmap) {
      xcb_free_pixmap(c, target_pixmap->id);
      target_pixmap.reset();
    }
  }

  std::optional<NamedPixmap> name_pixmap(xcb_window_t window, const PixelRect& bounds) const {
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    XcbReply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window, pixmap)));
    if (error) return std::nullopt;
    return NamedPixmap{pixmap, bounds};
  }

  // Finds the top-levels to repair: those that carry the sharing property set
  // to 0, belong to an excluded process or are our own overlays, on the
  // top-level itself or on the client the window manager framed in it; and
  // the windows transient for one of those (the tooltips and menus a toolkit
  // opens for a window are top-levels of their own).
  void refresh_membership() {
    membership_stale = false;
    excluded.clear();
    known_children.clear();
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) return;
    std::vector<std::pair<xcb_window_t, xcb_window_t>> candidates;  // window, its top-level
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
      if (background_source && background_source->is_probe(children[i])) continue;
      candidates.emplace_back(children[i], children[i]);
      known_children.insert(children[i]);
    }

    XcbReply<xcb_get_property_reply_t> clients(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, client_list_atom, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr));
    if (clients && clients->format == 32) {
      const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(clients.get()));
      const int count = xcb_get_property_value_length(clients.get()) / 4;
      for (int i = 0; i < count; ++i) candidates.emplace_back(ids[i], top_level(ids[i]));
    }

    const bool by_pid = !excluded_pids.empty();
    std::vector<xcb_get_property_cookie_t> sharing, pids, transient;
    std::vector<xcb_res_query_client_ids_cookie_t> owners;
    for (const auto& [window, top] : candidates) {
      // Selected before reading, so a change after the read is not missed.
      select(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
      sharing.push_back(xcb_get_property(c, 0, window, sharing_atom, XCB_ATOM_CARDINAL, 0, 1));
      transient.push_back(xcb_get_property(c, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1));
      if (by_pid) pids.push_back(xcb_get_property(c, 0, window, pid_atom, XCB_ATOM_CARDINAL, 0, 1));
      if (by_pid && has_res) {
        xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        owners.push_back(xcb_res_query_client_ids(c, 1, &spec));
      }
    }
    const std::set<std::uint32_t> own = overlays ? overlays->windows() : std::set<std::uint32_t>{};
    std::vector<bool> out(candidates.size(), false);
    std::vector<xcb_window_t> owner_of(candidates.size(), XCB_NONE);
    std::set<xcb_window_t> left_out;  // clients and top-levels both
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const auto [window, top] = candidates[i];
      bool leave = own.contains(window);
      XcbReply<xcb_get_property_reply_t> value(xcb_get_property_reply(c, sharing[i], nullptr));
      if (value && value->format == 32 && xcb_get_property_value_length(value.get()) >= 4)
        leave = leave || *static_cast<const std::uint32_t*>(xcb_get_property_value(value.get())) == 0;
      XcbReply<xcb_get_property_reply_t> parent(xcb_get_property_reply(c, transient[i], nullptr));
      if (parent && parent->format == 32 && xcb_get_property_value_length(parent.get()) >= 4)
        owner_of[i] = *static_cast<const xcb_window_t*>(xcb_get_property_value(parent.get()));
      if (by_pid) {
        XcbReply<xcb_get_property_reply_t> pid(xcb_get_property_reply(c, pids[i], nullptr));
        if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4) {
          const auto p = static_cast<std::int32_t>(*static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())));
          leave = leave || std::find(excluded_pids.begin(), excluded_pids.end(), p) != excluded_pids.end();
        }
      }
      if (by_pid && has_res) {
        XcbReply<xcb_res_query_client_ids_reply_t> ids(xcb_res_query_client_ids_reply(c, owners[i], nullptr));
        if (ids) {
          for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem; xcb_res_client_id_value_next(&it)) {
            if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) ||
                xcb_res_client_id_value_value_length(it.data) < 1)
              continue;
            const auto p = static_cast<std::int32_t>(*xcb_res_client_id_value_value(it.data));
            leave = leave || std::find(excluded_pids.begin(), excluded_pids.end(), p) != excluded_pids.end();
          }
        }
      }
      if (!leave) continue;
      out[i] = true;
      left_out.insert(window);
      left_out.insert(top);
    }
    // A menu opened from a menu is transient for the first one: followed to
    // the end of the chain.
    for (bool grew = true; grew;) {
      grew = false;
      for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (out[i] || owner_of[i] == XCB_NONE || !left_out.contains(owner_of[i])) continue;
        out[i] = grew = true;
        left_out.insert(candidates[i].first);
        left_out.insert(candidates[i].second);
      }
    }
    for (std::size_t i = 0; i < candidates.size(); ++i)
      if (out[i]) excluded.insert(candidates[i].second);
  }

  // The mapped children of the root, bottom to top.
  std::vector<Placed> stack() const {
    std::vector<Placed> placed;
    for (const ViewableWindow& window : viewable_children(c, root)) {
      if (background_source && background_source->is_probe(window.id)) continue;
      placed.push_back({window.id, window.bounds, window.bounds.x + window.border, window.bounds.y + window.border,
                        window.translucent});
    }
    return placed;
  }

  std::vector<recording::PixelRegion> shapes(const std::vector<Placed>& windows) const {
    std::vector<recording::PixelRegion> out(windows.size());
    if (!has_shape) {
      for (std::size_t i = 0; i < windows.size(); ++i) out[i] = {windows[i].bounds};
      return out;
    }
    std::vector<xcb_shape_get_rectangles_cookie_t> cookies;
    for (const Placed& w : windows) cookies.push_back(xcb_shape_get_rectangles(c, w.id, XCB_SHAPE_SK_BOUNDING));
    for (std::size_t i = 0; i < windows.size(); ++i) {
      XcbReply<xcb_shape_get_rectangles_reply_t> reply(xcb_shape_get_rectangles_reply(c, cookies[i], nullptr));
      if (!reply) {
        out[i] = {windows[i].bounds};
        continue;
      }
      const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply.get());
      for (int k = 0; k < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++k)
        out[i].push_back({windows[i].origin_x + rects[k].x, windows[i].origin_y + rects[k].y, rects[k].width,
                          rects[k].height});
    }
    return out;
  }

  // Paints one step into the frame; false when its pixels could not be read.
  bool paint(const recording::RepairStep& step, const std::map<xcb_window_t, PixelRect>& bounds, ScreenFrame& out) {
    const auto box = recording::bounding_box(step.area);
    if (!box) return true;
    if (!step.window) {
      if (background_source) background_source->paint(step.area, out, *scratch);
      else for (const PixelRect& r : step.area) fill_black(r, out, source.x, source.y);
      return true;
    }
    const xcb_window_t window = *step.window;
    const PixelRect& at = bounds.at(window);
    auto it = pixmaps.find(window);
    if (it == pixmaps.end() || it->second.bounds != at) {
      forget_pixmap(window);
      auto named = name_pixmap(window, at);
      if (!named) return false;
      it = pixmaps.emplace(window, *named).first;
    }
    const PixelRect in_pixmap{box->x - at.x, box->y - at.y, box->width, box->height};
    if (!scratch->read(it->second.id, in_pixmap)) {
      forget_pixmap(window);
      return false;
    }
    for (const PixelRect& r : step.area)
      copy_rect(scratch->data(), box->x, box->y, box->width * 4, r, out, source.x, source.y, step.blend);
    return true;
  }

  void repair(ScreenFrame& out, const ScreenFrame* previous) {
    if (excluded.empty()) {
      if (covered) covered->set({});
      return;
    }
    const std::vector<Placed> all = stack();
    // The tree is read after the picture: a window mapped since the members
    // were found (a tooltip of the bar, say) is in the picture already, and
    // is judged now rather than at the next frame.
    if (std::ranges::any_of(all, [&](const Placed& w) { return !known_children.contains(w.id); }))
      refresh_membership();
    std::vector<PixelRect> excluded_areas;
    for (const Placed& w : all)
      if (excluded.contains(w.id))
        if (auto o = recording::intersection(w.bounds, source)) excluded_areas.push_back(*o);
    const auto reach = recording::bounding_box(excluded_areas);
    if (!reach) {
      if (covered) covered->set({});
      return;
    }
    std::vector<Placed> near;
    std::map<xcb_window_t, PixelRect> bounds;
    for (const Placed& w : all) {
      if (!recording::intersection(w.bounds, *reach)) continue;
      near.push_back(w);
      bounds[w.id] = w.bounds;
    }
    const auto regions = shapes(near);
    std::vector<recording::StackedWindow> stacked;
    for (std::size_t i = 0; i < near.size(); ++i)
      stacked.push_back({near[i].id, regions[i], excluded.contains(near[i].id), near[i].translucent});
    if (covered) {
      recording::PixelRegion ours;
      for (const auto& w : stacked)
        if (w.excluded) ours = recording::unite(std::move(ours), w.shape);
      covered->set(std::move(ours));
    }
    const auto steps = recording::plan_exclusion_repair(stacked, source);
    bool complete = true;
    for (const auto& step : steps) complete = paint(step, bounds, out) && complete;
    if (complete) return;
    // Never the excluded window's own pixels: the last frame's repair, or black.
    const bool same = previous && previous->width == out.width && previous->height == out.height &&
                      previous->stride == out.stride;
    for (const auto& step : steps)
      for (const PixelRect& r : step.area) {
        if (same)
          copy_rect(previous->bgrx.data(), source.x, source.y, previous->stride, r, out, source.x, source.y, false);
        else
          fill_black(r, out, source.x, source.y);
      }
  }

  void draw_cursor(ScreenFrame& out) const {
    if (!shows_cursor || !pointer || !cursor) return;
    const auto [fx, fy] = frame_origin();
    const auto rect = cursor_rect(*pointer);
    const auto shown = recording::intersection(*rect, frame_area());
    if (!shown) return;
    for (std::int64_t y = shown->y; y < shown->y + shown->height; ++y) {
      const std::uint32_t* from = cursor->argb.data() + (y - rect->y) * cursor->width + (shown->x - rect->x);
      std::uint8_t* to = out.bgrx.data() + (y - fy) * out.stride + (shown->x - fx) * 4;
      for (std::int64_t x = 0; x < shown->width; ++x, ++from, to += 4) {
        const std::uint32_t p = *from;
        const unsigned keep = 255u - (p >> 24);
        to[0] = static_cast<std::uint8_t>((p & 0xFF) + (to[0] * keep + 127) / 255);
        to[1] = static_cast<std::uint8_t>(((p >> 8) & 0xFF) + (to[1] * keep + 127) / 255);
        to[2] = static_cast<std::uint8_t>(((p >> 16) & 0xFF) + (to[2] * keep + 127) / 255);
      }
    }
  }
};

ScreenStreamGrabber::ScreenStreamGrabber(std::unique_ptr<State> state) : state_(std::move(state)) {}
ScreenStreamGrabber::~ScreenStreamGrabber() = default;

protocol::NativeResult<std::unique_ptr<ScreenStreamGrabber>> ScreenStreamGrabber::open(
    const recording::ScreenContentFilter& filter, const recording::StreamConfiguration& configuration,
    std::shared_ptr<const recording::OverlayWindowRegistry> overlays,
    std::shared_ptr<recording::ExcludedScreenArea> covered) {
  return open_target(&filter, nullptr, configuration, std::move(overlays), std::move(covered));
}

protocol::NativeResult<std::unique_ptr<ScreenStreamGrabber>> ScreenStreamGrabber::open_area(const PixelRect& area) {
  recording::StreamConfiguration configuration;
  configuration.shows_cursor = false;
  return open_target(nullptr, &area, configuration, nullptr, nullptr);
}

protocol::NativeResult<std::unique_ptr<ScreenStreamGrabber>> ScreenStreamGrabber::open_target(
    const recording::ScreenContentFilter* filter, const PixelRect* area,
    const recording::StreamConfiguration& configuration,
    std::shared_ptr<const recording::OverlayWindowRegistry> overlays,
    std::shared_ptr<recording::ExcludedScreenArea> covered) {
  // The listing's own reading of monitors and scale, so ids and points agree.
  // A given area needs no layout.
  protocol::NativeResult<screenshot::ScreenLayout> layout = area ? screenshot::ScreenLayout{} : XcbScreen().layout();
  if (!layout) return std::unexpected(layout.error());
  const double scale = area ? 1.0 : screenshot::scale_for_dpi(layout->dpi);

  auto s = std::make_unique<State>();
  int screen_number = 0;
  s->connection.c = xcb_connect(nullptr, &screen_number);
  s->c = s->connection.c;
  if (xcb_connection_has_error(s->c)) return std::unexpected(stream_failed("connect"));
  const xcb_setup_t* setup = xcb_get_setup(s->c);
  auto it = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return std::unexpected(stream_failed("screen"));
  s->root = it.data->root;
  bool four_bytes = false;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == it.data->root_depth && f.data->bits_per_pixel == 32) four_bytes = true;
  if (!four_bytes || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return std::unexpected(stream_failed("format"));

  if (!s->extension(&xcb_shm_id)) return std::unexpected(stream_failed("shm"));
  if (!s->extension(&xcb_composite_id) || !s->extension(&xcb_damage_id) || !s->extension(&xcb_xfixes_id))
    return std::unexpected(stream_failed("extensions"));
  XcbReply<xcb_composite_query_version_reply_t> composite(
      xcb_composite_query_version_reply(s->c, xcb_composite_query_version(s->c, 0, 4), nullptr));
  XcbReply<xcb_damage_query_version_reply_t> damage(
      xcb_damage_query_version_reply(s->c, xcb_damage_query_version(s->c, 1, 1), nullptr));
  XcbReply<xcb_xfixes_query_version_reply_t> xfixes(
      xcb_xfixes_query_version_reply(s->c, xcb_xfixes_query_version(s->c, 4, 0), nullptr));
  if (!composite || (composite->major_version == 0 && composite->minor_version < 2) || !damage || !xfixes ||
      xfixes->major_version < 2)
    return std::unexpected(stream_failed("extension-version"));
  s->damage_event = xcb_get_extension_data(s->c, &xcb_damage_id)->first_event;
  s->xfixes_event = xcb_get_extension_data(s->c, &xcb_xfixes_id)->first_event;
  if (s->extension(&xcb_shape_id)) {
    XcbReply<xcb_shape_query_version_reply_t> v(xcb_shape_query_version_reply(s->c, xcb_shape_query_version(s->c), nullptr));
    s->has_shape = v != nullptr;
    s->input_shapes = v && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 1));
  }
  if (s->extension(&xcb_res_id)) {
    XcbReply<xcb_res_query_version_reply_t> v(xcb_res_query_version_reply(s->c, xcb_res_query_version(s->c, 1, 2), nullptr));
    s->has_res = v && (v->server_major > 1 || (v->server_major == 1 && v->server_minor >= 2));
  }
  s->sharing_atom = s->atom("_VELMORA_CAPTURE_SHARING");
  s->pid_atom = s->atom("_NET_WM_PID");
  s->client_list_atom = s->atom("_NET_CLIENT_LIST");
  s->root_pixmap_atom = s->atom("_XROOTPMAP_ID");
  s->setroot_atom = s->atom("_XSETROOT_ID");
  s->compositing_atom = s->atom(("_NET_WM_CM_S" + std::to_string(screen_number)).c_str());
  s->covered = std::move(covered);
  s->shows_cursor = configuration.shows_cursor;
  s->overlays = std::move(overlays);
  if (s->overlays) s->overlay_generation = s->overlays->generation();

  s->select(s->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
  xcb_drawable_t watched = s->root;
  if (area) {
    s->source = *area;
  } else if (const auto* display = std::get_if<recording::DisplayContentFilter>(filter)) {
    const auto monitor = std::find_if(layout->monitors.begin(), layout->monitors.end(),
                                      [&](const screenshot::ScreenMonitor& m) { return m.id == display->display_id; });
    if (monitor == layout->monitors.end()) return std::unexpected(content_unavailable("display"));
    const auto cropped = screenshot::crop_on_monitor(configuration.source_rect, *monitor, scale);
    if (!cropped) return std::unexpected(content_unavailable("source-rect"));
    s->source = *cropped;
    s->excluded_pids = display->excluded_pids;
  } else {
    const auto& window = std::get<recording::WindowContentFilter>(*filter);
    s->window_target = true;
    s->client = window.window_id;
    s->frame = s->top_level(window.window_id);
    XcbReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(s->c, xcb_get_geometry(s->c, s->frame), nullptr));
    if (!g) return std::unexpected(content_unavailable("window"));
    const std::int64_t border = g->border_width;
    s->frame_bounds = {g->x, g->y, g->width + 2 * border, g->height + 2 * border};
    const screenshot::ScreenMonitor own{"", {0, 0, s->frame_bounds.width, s->frame_bounds.height}, false};
    const auto cropped = screenshot::crop_on_monitor(configuration.source_rect, own, scale);
    if (!cropped) return std::unexpected(content_unavailable("source-rect"));
    s->source = *cropped;
    // The client's own destruction, for a client the window manager framed.
    if (s->client != s->frame) s->select(s->client, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    watched = s->frame;
    s->membership_stale = false;
  }
  if (s->source.width > 32767 || s->source.height > 32767) return std::unexpected(stream_failed("size"));
  if (!s->window_target) {
    s->background_source.emplace(s->c, s->root, it.data->root_depth,
                                 RootBackground::Atoms{s->root_pixmap_atom, s->setroot_atom}, s->input_shapes,
                                 s->source);
    // A compositing manager that starts or ends changes what the root shows.
    xcb_xfixes_select_selection_input(s->c, s->root, s->compositing_atom,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(s->c, xcb_get_selection_owner(s->c, s->compositing_atom), nullptr));
    s->background_source->set_compositing(owner && owner->owner != XCB_NONE);
  }

  // Every top-level gets an off-screen pixmap while the server keeps painting
  // the screen as before; the windows beneath an overlay are read from them.
  XcbReply<xcb_generic_error_t> refused(xcb_request_check(
      s->c, xcb_composite_redirect_subwindows_checked(s->c, s->root, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
  if (refused) return std::unexpected(stream_failed("redirect"));
  s->redirected = true;

  s->damage = xcb_generate_id(s->c);
  XcbReply<xcb_generic_error_t> undamaged(xcb_request_check(
      s->c, xcb_damage_create_checked(s->c, s->damage, watched, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX)));
  if (undamaged) {
    s->damage = XCB_NONE;
    return std::unexpected(s->window_target ? content_unavailable("window-damage") : stream_failed("damage"));
  }
  if (s->shows_cursor) {
    xcb_xfixes_select_cursor_input(s->c, s->root, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    s->fetch_cursor();
  }
  const std::size_t bytes = static_cast<std::size_t>(s->source.width) * static_cast<std::size_t>(s->source.height) * 4;
  s->image.emplace(s->c);
  s->scratch.emplace(s->c);
  if (!s->image->create(bytes) || !s->scratch->create(bytes)) return std::unexpected(stream_failed("shm-segment"));
  xcb_flush(s->c);
  return std::unique_ptr<ScreenStreamGrabber>(new ScreenStreamGrabber(std::move(s)));
}

int ScreenStreamGrabber::fd() const { return xcb_get_file_descriptor(state_->c); }
std::int32_t ScreenStreamGrabber::width() const { return static_cast<std::int32_t>(state_->source.width); }
std::int32_t ScreenStreamGrabber::height() const { return static_cast<std::int32_t>(state_->source.height); }

std::optional<ScreenStreamStopReason> ScreenStreamGrabber::handle_events() {
  State& s = *state_;
  while (xcb_generic_event_t* raw = xcb_poll_for_event(s.c)) {
    XcbReply<xcb_generic_event_t> event(raw);
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == 0) {
      const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event.get());
      if (s.window_target && (error->error_code == kBadWindow || error->error_code == kBadDrawable) &&
          (error->resource_id == s.frame || error->resource_id == s.client))
        return ScreenStreamStopReason::window_closed;
      continue;
    }
    if (type == s.damage_event + XCB_DAMAGE_NOTIFY) {
      const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
      const PixelRect area{notify->area.x, notify->area.y, notify->area.width, notify->area.height};
      // Damage of a window is in its own pixels, as the pixmap holds them.
      if (recording::intersection(area, s.source)) s.damaged = true;
      continue;
    }
    if (type == s.xfixes_event + XCB_XFIXES_SELECTION_NOTIFY) {
      const auto* e = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event.get());
      if (s.background_source && e->selection == s.compositing_atom) {
        s.background_source->set_compositing(e->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                                              e->owner != XCB_NONE);
        s.damaged = true;
      }
      continue;
    }
    if (s.background_source && probe_event(*s.background_source, type, event.get())) continue;
    if (type == s.xfixes_event + XCB_XFIXES_CURSOR_NOTIFY) {
      s.fetch_cursor();
      s.cursor_changed = true;
      continue;
    }
    switch (type) {
      case XCB_DESTROY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event.get());
        if (s.window_target && (e->window == s.frame || e->window == s.client))
          return ScreenStreamStopReason::window_closed;
        s.forget_pixmap(e->window);
        s.membership_stale = !s.window_target;
        s.damaged = true;
        break;
      }
      case XCB_UNMAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event.get());
        if (s.window_target && e->window == s.frame) s.frame_mapped = false;
        s.forget_pixmap(e->window);
        s.membership_stale = !s.window_target;
        break;
      }
      case XCB_MAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
        if (s.window_target && e->window == s.frame) s.frame_mapped = true;
        s.forget_pixmap(e->window);
        s.membership_stale = !s.window_target;
        s.damaged = true;
        break;
      }
      case XCB_CREATE_NOTIFY:
      case XCB_REPARENT_NOTIFY:
        s.membership_stale = !s.window_target;
        break;
      case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
        if (s.window_target && e->window == s.frame) {
          const std::int64_t border = e->border_width;
          const PixelRect bounds{e->x, e->y, e->width + 2 * border, e->height + 2 * border};
          if (bounds.width != s.frame_bounds.width || bounds.height != s.frame_bounds.height) s.forget_pixmap(s.frame);
          s.frame_bounds = bounds;
        }
        // A window moved over or away from an excluded one changes what is repaired.
        if (!s.excluded.empty() || s.window_target) s.damaged = true;
        break;
      }
      case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
        if (e->window == s.root && (e->atom == s.root_pixmap_atom || e->atom == s.setroot_atom) &&
            s.background_source)
          s.background_source->forget();
        if (e->atom == s.sharing_atom || e->atom == s.pid_atom || e->atom == s.client_list_atom ||
            e->atom == s.root_pixmap_atom || e->atom == s.setroot_atom || e->atom == XCB_ATOM_WM_TRANSIENT_FOR) {
          s.membership_stale = !s.window_target;
          s.damaged = true;
        }
        break;
      }
      default: break;
    }
  }
  if (xcb_connection_has_error(s.c)) return ScreenStreamStopReason::display_lost;
  return std::nullopt;
}

bool ScreenStreamGrabber::changed() {
  State& s = *state_;
  if (!s.window_target) {
    if (s.overlays && s.overlays->generation() != s.overlay_generation) {
      s.overlay_generation = s.overlays->generation();
      s.membership_stale = true;
    }
    if (s.membership_stale) {
      const auto before = s.excluded;
      s.refresh_membership();
      if (s.excluded != before) s.damaged = true;
    }
  }
  bool moved = false;
  if (s.shows_cursor) {
    XcbReply<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(s.c, xcb_query_pointer(s.c, s.root), nullptr));
    if (p) {
      const std::pair<std::int64_t, std::int64_t> now{p->root_x, p->root_y};
      if (now != s.pointer) {
        const PixelRect area = s.frame_area();
        auto shows = [&](const std::optional<std::pair<std::int64_t, std::int64_t>>& at) {
          if (!at) return false;
          const auto rect = s.cursor_rect(*at);
          return rect && recording::intersection(*rect, area).has_value();
        };
        moved = shows(s.pointer) || shows(now);
        s.pointer = now;
      }
    }
    if (s.cursor_changed && s.pointer && s.cursor_rect(*s.pointer) &&
        recording::intersection(*s.cursor_rect(*s.pointer), s.frame_area()))
      moved = true;
  }
  s.cursor_changed = false;
  return s.damaged || moved;
}

std::expected<GrabOutcome, ScreenStreamStopReason> ScreenStreamGrabber::grab(ScreenFrame& frame,
                                                                            const ScreenFrame* previous) {
  State& s = *state_;
  // Subtracted before the read: whatever is drawn from now on is seen next time.
  xcb_damage_subtract(s.c, s.damage, XCB_NONE, XCB_NONE);
  s.damaged = false;
  frame.width = static_cast<std::int32_t>(s.source.width);
  frame.height = static_cast<std::int32_t>(s.source.height);
  frame.stride = frame.width * 4;
  frame.bgrx.resize(static_cast<std::size_t>(frame.stride) * static_cast<std::size_t>(frame.height));
  auto lost = [&] {
    return xcb_connection_has_error(s.c) ? ScreenStreamStopReason::display_lost : ScreenStreamStopReason::capture_failed;
  };

  if (!s.window_target) {
    if (!s.image->read(s.root, s.source)) return std::unexpected(lost());
    std::memcpy(frame.bgrx.data(), s.image->data(), frame.bgrx.size());
    s.repair(frame, previous);
    s.draw_cursor(frame);
    return GrabOutcome::delivered;
  }

  if (!s.frame_mapped) return GrabOutcome::skipped;
  if (!s.target_pixmap) {
    const xcb_pixmap_t pixmap = xcb_generate_id(s.c);
    XcbReply<xcb_generic_error_t> error(
        xcb_request_check(s.c, xcb_composite_name_window_pixmap_checked(s.c, s.frame, pixmap)));
    if (error) {
      if (error->error_code == kBadWindow) return std::unexpected(ScreenStreamStopReason::window_closed);
      if (xcb_connection_has_error(s.c)) return std::unexpected(ScreenStreamStopReason::display_lost);
      return GrabOutcome::skipped;  // not viewable at this instant
    }
    s.target_pixmap = NamedPixmap{pixmap, s.frame_bounds};
  }
  const PixelRect whole{0, 0, s.target_pixmap->bounds.width, s.target_pixmap->bounds.height};
  const auto readable = recording::intersection(s.source, whole);
  if (!readable) return GrabOutcome::skipped;
  if (!s.image->read(s.target_pixmap->id, *readable)) {
    if (xcb_connection_has_error(s.c)) return std::unexpected(ScreenStreamStopReason::display_lost);
    s.forget_pixmap(s.frame);
    return GrabOutcome::skipped;
  }
  // A window that shrank leaves black where it no longer reaches.
  if (readable->width != s.source.width || readable->height != s.source.height)
    std::memset(frame.bgrx.data(), 0, frame.bgrx.size());
  copy_rect(s.image->data(), readable->x, readable->y, readable->width * 4, *readable, frame, s.source.x, s.source.y,
            false);
  s.draw_cursor(frame);
  return GrabOutcome::delivered;
}

}  // namespace velmora::native::linux_platform
