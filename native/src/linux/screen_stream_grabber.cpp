/*
 * Grabs one rectangle of the screen or of a single window, and tells whether the picture changed
 * since the last grab. State holds the X resources and the flags: changed() refreshes the excluded
 * windows and the pointer, and grab() clears the damage and reads the pixels. A screen is read
 * from the root and then repaired where windows are left out; a window is read from its off-screen
 * pixmap, named when first needed and kept until forgotten. The cursor is drawn last, at the
 * stored pointer position, so changed() should run before grab().
 */
#include "linux/screen_stream_grabber.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstring>

#include "linux/screen_frame_copy.h"
#include "linux/screen_stream_grabber_state.h"
#include "linux/xcb_reply.h"

namespace velmora::native::linux_platform {

using recording::PixelRect;
using recording::ScreenFrame;
using recording::ScreenStreamStopReason;

ScreenStreamGrabber::State::~State() {
  // A State without a connection holds nothing on the server to release.
  if (!c) return;
  for (const auto& [window, pixmap] : pixmaps) xcb_free_pixmap(c, pixmap.id);
  if (target_pixmap) xcb_free_pixmap(c, target_pixmap->id);
  if (damage != XCB_NONE) xcb_damage_destroy(c, damage);
  // Undone only if this State did the redirecting. The requests wait in xcb's buffer until the
  // flush.
  if (redirected) xcb_composite_unredirect_subwindows(c, root, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  xcb_flush(c);
}

bool ScreenStreamGrabber::State::extension(xcb_extension_t* id) const {
  // xcb caches this reply and owns it, so it must not be freed or put in an XcbReply.
  const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, id);
  return data && data->present;
}

xcb_atom_t ScreenStreamGrabber::State::atom(const char* name) const {
  // The 0 asks the server to create the atom if it is new, so XCB_NONE here means that the request
  // failed.
  XcbReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : XCB_NONE;
}

void ScreenStreamGrabber::State::select(xcb_window_t window, std::uint32_t mask) const {
  // The mask replaces what this client had selected on the window, so a caller must pass all the
  // events it wants, not just an extra one.
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
}

xcb_window_t ScreenStreamGrabber::State::top_level(xcb_window_t window) const {
  // Climbs until the parent is the root, so a window inside a window manager's frame gives that
  // frame. Each step is a round trip, hence the bound; if a query fails, the last window reached
  // is returned.
  for (int depth = 0; depth < 64; ++depth) {
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree || tree->parent == root || tree->parent == XCB_NONE) return window;
    window = tree->parent;
  }
  return window;
}

std::pair<std::int64_t, std::int64_t> ScreenStreamGrabber::State::frame_origin() const {
  // For a window target `source` counts from the window's corner: a window at (300, 200) with a
  // source at (10, 20) gives (310, 220) in root pixels.
  if (!window_target) return {source.x, source.y};
  return {frame_bounds.x + source.x, frame_bounds.y + source.y};
}

PixelRect ScreenStreamGrabber::State::frame_area() const {
  const auto [x, y] = frame_origin();
  return {x, y, source.width, source.height};
}

// A named pixmap keeps the contents it had when the window was resized or mapped anew, so the old
// name must go before fresh pixels can be read. The window may be held in both places, as a cached
// pixmap and as the target.
void ScreenStreamGrabber::State::forget_pixmap(xcb_window_t window) {
  if (auto it = pixmaps.find(window); it != pixmaps.end()) {
    xcb_free_pixmap(c, it->second.id);
    pixmaps.erase(it);
  }
  if (window_target && window == frame && target_pixmap) {
    xcb_free_pixmap(c, target_pixmap->id);
    target_pixmap.reset();
  }
}

std::optional<ScreenStreamGrabber::State::NamedPixmap> ScreenStreamGrabber::State::name_pixmap(
    xcb_window_t window, const PixelRect& bounds) const {
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  XcbReply<xcb_generic_error_t> error(xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window, pixmap)));
  if (error) return std::nullopt;
  // The bounds are stored beside the id, because the pixmap keeps this size even if the window
  // later changes.
  return NamedPixmap{pixmap, bounds};
}

void ScreenStreamGrabber::State::draw_cursor(ScreenFrame& out) const {
  if (!shows_cursor || !pointer) return;
  cursor.draw(out, *pointer, frame_area());
}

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

int ScreenStreamGrabber::fd() const { return xcb_get_file_descriptor(state_->c); }
std::int32_t ScreenStreamGrabber::width() const { return static_cast<std::int32_t>(state_->source.width); }
std::int32_t ScreenStreamGrabber::height() const { return static_cast<std::int32_t>(state_->source.height); }

// Leaves `damaged` set for grab() to clear, but a pointer move or a new cursor shape is reported
// just once, so the caller should grab on a true answer.
bool ScreenStreamGrabber::changed() {
  State& s = *state_;
  if (!s.window_target) {
    if (s.overlays && s.overlays->generation() != s.overlay_generation) {
      s.overlay_generation = s.overlays->generation();
      s.membership_stale = true;
    }
    if (s.membership_stale) {
      // Windows may come and go without altering the excluded set; comparing the two saves a grab
      // then.
      const auto before = s.excluded;
      s.refresh_membership();
      if (s.excluded != before) s.damaged = true;
    }
  }
  bool moved = false;
  if (s.shows_cursor) {
    XcbReply<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(s.c, xcb_query_pointer(s.c, s.root), nullptr));
    if (p) {
      const XfixesCursor::Point now{p->root_x, p->root_y};
      if (now != s.pointer) {
        const PixelRect area = s.frame_area();
        auto shows = [&](const std::optional<XfixesCursor::Point>& at) {
          if (!at) return false;
          const auto rect = s.cursor.rectangle(*at);
          return rect && recording::intersection(*rect, area).has_value();
        };
        // The old place counts as well as the new one: a cursor that has just left the area still
        // has to vanish from the picture.
        moved = shows(s.pointer) || shows(now);
        s.pointer = now;
      }
    }
    // A new shape matters even when the pointer rests, provided it touches the recorded area.
    if (s.cursor_changed && s.pointer && s.cursor.rectangle(*s.pointer) &&
        recording::intersection(*s.cursor.rectangle(*s.pointer), s.frame_area()))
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
  // A pooled frame of the same size keeps its buffer, and with it the pixels of an earlier
  // picture.
  frame.bgrx.resize(static_cast<std::size_t>(frame.stride) * static_cast<std::size_t>(frame.height));
  // A failed read looks alike for a dead connection and a refused request, so the connection is
  // asked which it was.
  auto lost = [&] {
    return xcb_connection_has_error(s.c) ? ScreenStreamStopReason::display_lost : ScreenStreamStopReason::capture_failed;
  };

  if (!s.window_target) {
    if (!s.image->read(s.root, s.source)) return std::unexpected(lost());
    std::memcpy(frame.bgrx.data(), s.image->data(), frame.bgrx.size());
    // The repair comes before the cursor, which it would otherwise paint over wherever a window is
    // left out.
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
      // A window that no longer exists ends the stream; other refusals on a live connection merely
      // skip this frame.
      if (error->error_code == State::bad_window) return std::unexpected(ScreenStreamStopReason::window_closed);
      if (xcb_connection_has_error(s.c)) return std::unexpected(ScreenStreamStopReason::display_lost);
      return GrabOutcome::skipped;  // not viewable at this instant
    }
    s.target_pixmap = State::NamedPixmap{pixmap, s.frame_bounds};
  }
  const PixelRect whole{0, 0, s.target_pixmap->bounds.width, s.target_pixmap->bounds.height};
  // Clipped to the size at naming time: a source of 800x600 over an 800x500 pixmap reads 800x500,
  // and the lowest 100 rows turn black.
  const auto readable = recording::intersection(s.source, whole);
  if (!readable) return GrabOutcome::skipped;
  if (!s.image->read(s.target_pixmap->id, *readable)) {
    if (xcb_connection_has_error(s.c)) return std::unexpected(ScreenStreamStopReason::display_lost);
    // Dropping the pixmap makes the next grab name a new one instead of failing on the same id
    // again.
    s.forget_pixmap(s.frame);
    return GrabOutcome::skipped;
  }
  // A window that shrank leaves black where it no longer reaches.
  if (readable->width != s.source.width || readable->height != s.source.height)
    std::memset(frame.bgrx.data(), 0, frame.bgrx.size());
  // The frame's origin is given as the source's corner, so both sides count in the window's own
  // pixels and an offset source lands at the frame's top-left.
  copy_into_frame(s.image->data(), readable->x, readable->y, readable->width * 4, *readable, frame, s.source.x,
                  s.source.y, false);
  s.draw_cursor(frame);
  return GrabOutcome::delivered;
}

}  // namespace velmora::native::linux_platform
