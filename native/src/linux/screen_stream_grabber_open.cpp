// Opening a screen stream grabber: its own connection, the extensions and
// pixel format it needs, the target (a monitor's rectangle, a window's frame
// or a given area), the root's children redirected, and the watch on damage,
// the cursor and the compositing manager.

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/res.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <string>

#include "core/log.h"
#include "linux/screen_stream_grabber_state.h"
#include "linux/xcb_reply.h"
#include "linux/xcb_screen.h"
#include "screenshot/screen_geometry.h"

namespace velmora::native::linux_platform {

using recording::PixelRect;

namespace {

// The call's name goes to the log alone; the caller gets the same message whichever step failed.
// This one is for a server or connection that cannot do the work, content_unavailable for a target
// that is gone or cannot be cropped.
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

}  // namespace

// Either `area` or `filter` must be given: the filter is dereferenced when area is null. The order
// matters: extensions are negotiated before they are used, and the target is settled before the
// redirect, the damage watch and the buffers that depend on it. A failure returns early and
// destroys the State built so far.
protocol::NativeResult<std::unique_ptr<ScreenStreamGrabber>> ScreenStreamGrabber::open_target(
    const recording::ScreenContentFilter* filter, const PixelRect* area,
    const recording::StreamConfiguration& configuration,
    std::shared_ptr<const recording::OverlayWindowRegistry> overlays,
    std::shared_ptr<recording::ExcludedScreenArea> covered) {
  // The listing's own reading of monitors and scale, so ids and points agree.
  // A given area needs no layout.
  protocol::NativeResult<screenshot::ScreenLayout> layout = area ? screenshot::ScreenLayout{} : XcbScreen().layout();
  if (!layout) return std::unexpected(layout.error());
  // An area is already in root pixels, so nothing is left to scale.
  const double scale = area ? 1.0 : screenshot::scale_for_dpi(layout->dpi);

  auto s = std::make_unique<State>();
  int screen_number = 0;
  s->connection.c = xcb_connect(nullptr, &screen_number);
  s->c = s->connection.c;
  // xcb_connect never returns null; a failed connection is an object that carries an error.
  if (xcb_connection_has_error(s->c)) return std::unexpected(stream_failed("connect"));
  const xcb_setup_t* setup = xcb_get_setup(s->c);
  auto it = xcb_setup_roots_iterator(setup);
  // The display name chooses the screen: number 1 steps once past the first root. If the list ends
  // too early, rem is 0 and opening fails.
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return std::unexpected(stream_failed("screen"));
  s->root = it.data->root;
  bool four_bytes = false;
  // The copying code counts four bytes per pixel. The root's depth alone does not promise that,
  // since a depth of 24 may be stored in 24 or 32 bits; the least-significant-first order then
  // gives the B, G, R layout the frames use.
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == it.data->root_depth && f.data->bits_per_pixel == 32) four_bytes = true;
  if (!four_bytes || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return std::unexpected(stream_failed("format"));

  if (!s->extension(&xcb_shm_id)) return std::unexpected(stream_failed("shm"));
  if (!s->extension(&xcb_composite_id) || !s->extension(&xcb_damage_id) || !s->extension(&xcb_xfixes_id))
    return std::unexpected(stream_failed("extensions"));
  // These replies are more than a check: the extensions expect a client to announce its version
  // before it makes other requests.
  XcbReply<xcb_composite_query_version_reply_t> composite(
      xcb_composite_query_version_reply(s->c, xcb_composite_query_version(s->c, 0, 4), nullptr));
  XcbReply<xcb_damage_query_version_reply_t> damage(
      xcb_damage_query_version_reply(s->c, xcb_damage_query_version(s->c, 1, 1), nullptr));
  XcbReply<xcb_xfixes_query_version_reply_t> xfixes(
      xcb_xfixes_query_version_reply(s->c, xcb_xfixes_query_version(s->c, 4, 0), nullptr));
  // Composite needs 0.2, the first version that can name a window's pixmap: 0.1 is refused, while
  // 0.2 and 1.0 pass.
  if (!composite || (composite->major_version == 0 && composite->minor_version < 2) || !damage || !xfixes ||
      xfixes->major_version < 2)
    return std::unexpected(stream_failed("extension-version"));
  s->damage_event = xcb_get_extension_data(s->c, &xcb_damage_id)->first_event;
  s->xfixes_event = xcb_get_extension_data(s->c, &xcb_xfixes_id)->first_event;
  // Shape is optional. Without it, shapes() takes each window as its full rectangle. Input shapes
  // came with 1.1, so a 1.0 server sets has_shape but not input_shapes.
  if (s->extension(&xcb_shape_id)) {
    XcbReply<xcb_shape_query_version_reply_t> v(xcb_shape_query_version_reply(s->c, xcb_shape_query_version(s->c), nullptr));
    s->has_shape = v != nullptr;
    s->input_shapes = v && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 1));
  }
  // Also optional: asking the server for a window's process id needs version 1.2. Without it,
  // membership relies on the pid property the windows set themselves.
  if (s->extension(&xcb_res_id)) {
    XcbReply<xcb_res_query_version_reply_t> v(xcb_res_query_version_reply(s->c, xcb_res_query_version(s->c, 1, 2), nullptr));
    s->has_res = v && (v->server_major > 1 || (v->server_major == 1 && v->server_minor >= 2));
  }
  s->sharing_atom = s->atom("_VELMORA_CAPTURE_SHARING");
  s->pid_atom = s->atom("_NET_WM_PID");
  s->client_list_atom = s->atom("_NET_CLIENT_LIST");
  s->root_pixmap_atom = s->atom("_XROOTPMAP_ID");
  s->setroot_atom = s->atom("_XSETROOT_ID");
  // Each screen has its own compositing manager selection; screen 0 gives _NET_WM_CM_S0.
  s->compositing_atom = s->atom(("_NET_WM_CM_S" + std::to_string(screen_number)).c_str());
  s->covered = std::move(covered);
  s->shows_cursor = configuration.shows_cursor;
  s->overlays = std::move(overlays);
  if (s->overlays) s->overlay_generation = s->overlays->generation();

  // handle_events lives on this selection: creation, mapping, moving, restacking and destruction
  // of the root's children, and changes of the root's own properties such as the client list.
  s->select(s->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
  xcb_drawable_t watched = s->root;
  if (area) {
    s->source = *area;
  } else if (const auto* display = std::get_if<recording::DisplayContentFilter>(filter)) {
    // The id may come from an earlier listing, so a monitor unplugged since then is not found
    // here.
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
    // With no window manager frame around it, the client is its own top-level and both ids are
    // equal.
    s->frame = s->top_level(window.window_id);
    XcbReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(s->c, xcb_get_geometry(s->c, s->frame), nullptr));
    if (!g) return std::unexpected(content_unavailable("window"));
    const std::int64_t border = g->border_width;
    s->frame_bounds = {g->x, g->y, g->width + 2 * border, g->height + 2 * border};
    // The frame poses as a monitor at 0,0 so that the same cropping serves both targets. For an
    // 800 by 600 frame at 100,50 the crop works within 0,0,800,600, and source is then relative to
    // the frame, not to the root.
    const screenshot::ScreenMonitor own{"", {0, 0, s->frame_bounds.width, s->frame_bounds.height}, false};
    const auto cropped = screenshot::crop_on_monitor(configuration.source_rect, own, scale);
    if (!cropped) return std::unexpected(content_unavailable("source-rect"));
    s->source = *cropped;
    // The client's own destruction, for a client the window manager framed.
    if (s->client != s->frame) s->select(s->client, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    watched = s->frame;
    s->membership_stale = false;
  }
  // X11 coordinates are signed 16-bit numbers, which end at 32767.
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
    // The owner is read after the selection events are asked for, so a manager that starts in
    // between is at worst noticed twice, never missed.
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(s->c, xcb_get_selection_owner(s->c, s->compositing_atom), nullptr));
    s->background_source->set_compositing(owner && owner->owner != XCB_NONE);
  }

  // Every top-level gets an off-screen pixmap while the server keeps painting
  // the screen as before; the windows beneath an overlay are read from them.
  XcbReply<xcb_generic_error_t> refused(xcb_request_check(
      s->c, xcb_composite_redirect_subwindows_checked(s->c, s->root, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
  // The checked request brings a refusal back here instead of into the event queue, where
  // handle_events would drop it.
  if (refused) return std::unexpected(stream_failed("redirect"));
  s->redirected = true;

  s->damage = xcb_generate_id(s->c);
  XcbReply<xcb_generic_error_t> undamaged(xcb_request_check(
      s->c, xcb_damage_create_checked(s->c, s->damage, watched, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX)));
  // Despite its name, `undamaged` holds the error of a failed creation. The id is reset because
  // the server never made an object for it. A window may have closed in the meantime, hence the
  // different failure for that target.
  if (undamaged) {
    s->damage = XCB_NONE;
    return std::unexpected(s->window_target ? content_unavailable("window-damage") : stream_failed("damage"));
  }
  // Selecting before fetching means a change of cursor in between still sends an event. Without
  // the cursor, no such events are requested.
  if (s->shows_cursor) {
    xcb_xfixes_select_cursor_input(s->c, s->root, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    s->cursor.fetch(s->c);
  }
  // Widened before multiplying. A 1920 by 1080 source takes 8,294,400 bytes, and both segments get
  // the full size.
  const std::size_t bytes = static_cast<std::size_t>(s->source.width) * static_cast<std::size_t>(s->source.height) * 4;
  s->image.emplace(s->c);
  s->scratch.emplace(s->c);
  if (!s->image->create(bytes) || !s->scratch->create(bytes)) return std::unexpected(stream_failed("shm-segment"));
  // Polling for events does not send buffered requests, so a caller waiting on the descriptor
  // could otherwise wait for events the server was never asked to send.
  xcb_flush(s->c);
  // make_unique cannot reach the private constructor.
  return std::unique_ptr<ScreenStreamGrabber>(new ScreenStreamGrabber(std::move(s)));
}

}  // namespace velmora::native::linux_platform
