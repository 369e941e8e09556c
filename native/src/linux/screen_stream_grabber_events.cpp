// The server's events on a screen stream grabber's connection: damage marks
// the picture changed; the windows' mapping, stacking and properties mark the
// kept-out windows to be found again; the loss of a window target or of the
// connection ends the stream.

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include "linux/screen_stream_grabber_state.h"
#include "linux/xcb_reply.h"

namespace velmora::native::linux_platform {

using recording::PixelRect;
using recording::ScreenStreamStopReason;

namespace {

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
      // is_probe is asked before probe_destroyed, while the id still counts as a probe. The
      // destruction of another window returns false, so handle_events goes on to treat it as a
      // real change.
      if (!background.is_probe(window)) return false;
      background.probe_destroyed(window);
      return true;
    }
    // Property and reparent notifications land here too and go on to the general handling.
    default: return false;
  }
  return background.is_probe(window);
}

}  // namespace

std::optional<ScreenStreamStopReason> ScreenStreamGrabber::handle_events() {
  State& s = *state_;
  // xcb_poll_for_event returns null both when the queue is empty and when the connection has
  // broken, so the loop's end says nothing about which it was; the check after the loop tells them
  // apart.
  while (xcb_generic_event_t* raw = xcb_poll_for_event(s.c)) {
    XcbReply<xcb_generic_event_t> event(raw);
    // The top bit marks an event another client sent with SendEvent. Masking it off gives such an
    // event the same type as the server's own; type 0 is an error reply to an unchecked request.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == 0) {
      const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event.get());
      // An error ends the stream when it names the recorded window itself. Others are dropped,
      // since a display recording asks about windows that may vanish between being listed and
      // being queried.
      if (s.window_target && (error->error_code == State::bad_window || error->error_code == State::bad_drawable) &&
          (error->resource_id == s.frame || error->resource_id == s.client))
        return ScreenStreamStopReason::window_closed;
      continue;
    }
    // The server assigns extension event numbers at run time, so they are compared with the base
    // saved in open_target and cannot be cases of the switch below.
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
        // The other two subtypes selected, owner window destroyed and owner client closed, mean
        // that compositing has ended, and so does a new owner of XCB_NONE. All of them pass false.
        s.background_source->set_compositing(e->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                                              e->owner != XCB_NONE);
        s.damaged = true;
      }
      continue;
    }
    // This has to come before the switch: there a probe's creation would make the membership stale
    // and its mapping would count as damage, although the recorded picture is the same.
    if (s.background_source && probe_event(*s.background_source, type, event.get())) continue;
    if (type == s.xfixes_event + XCB_XFIXES_CURSOR_NOTIFY) {
      s.cursor.fetch(s.c);
      s.cursor_changed = true;
      continue;
    }
    switch (type) {
      case XCB_DESTROY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event.get());
        // The frame's end is reported through the root's substructure events. The client's end,
        // when it sits inside a frame, is reported through the structure events open_target
        // selects on it.
        if (s.window_target && (e->window == s.frame || e->window == s.client))
          return ScreenStreamStopReason::window_closed;
        s.forget_pixmap(e->window);
        // A window target has no kept-out windows to look for, so the flag stays false there; for
        // a display or an area it becomes true.
        s.membership_stale = !s.window_target;
        s.damaged = true;
        break;
      }
      case XCB_UNMAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event.get());
        // Unmapping the target does not end the stream. The mark is turned back when the frame is
        // mapped again.
        if (s.window_target && e->window == s.frame) s.frame_mapped = false;
        s.forget_pixmap(e->window);
        s.membership_stale = !s.window_target;
        break;
      }
      case XCB_MAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
        if (s.window_target && e->window == s.frame) s.frame_mapped = true;
        // A window gets a new pixmap when it is mapped, while a name taken earlier goes on
        // referring to the old storage. Keeping it would repair from outdated pixels.
        s.forget_pixmap(e->window);
        s.membership_stale = !s.window_target;
        s.damaged = true;
        break;
      }
      case XCB_CREATE_NOTIFY:
      case XCB_REPARENT_NOTIFY:
        // Reparenting matters because a window manager that frames a client moves it under another
        // top-level, and top-levels are what the excluded set holds. A window just created is
        // still unmapped and shows nothing, so no damage is marked.
        s.membership_stale = !s.window_target;
        break;
      case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
        if (s.window_target && e->window == s.frame) {
          const std::int64_t border = e->border_width;
          // X reports the size without the border and the position of the border's outer corner. A
          // 100 by 50 window with a border of 2 therefore occupies 104 by 54 pixels.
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
        // A new root pixmap makes what was read of the background outdated. The same atoms also
        // pass the next condition, which marks the picture damaged so that it is painted afresh.
        if (e->window == s.root && (e->atom == s.root_pixmap_atom || e->atom == s.setroot_atom) &&
            s.background_source)
          s.background_source->forget();
        // Changes of other properties, a window title for instance, start neither a new membership
        // search nor a new grab.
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

}  // namespace velmora::native::linux_platform
