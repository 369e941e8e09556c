#include "linux/xcb_screen.h"

#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "core/display_identity.h"
#include "core/session_kind.h"
#include "linux/portal_screenshot.h"
#include "linux/portal_screenshot_failure.h"
#include "linux/screen_stream_grabber.h"
#include "linux/unshared_windows.h"
#include "linux/wayland_outputs.h"
#include "linux/xcb_reply.h"
#include "linux/xcb_screen_connection.h"
#include "screenshot/screen_geometry.h"

namespace velmora::native::linux_platform {

using screenshot::PixelRect;
using screenshot::ScreenImage;
using screenshot::ScreenLayout;
using screenshot::ScreenMonitor;
using screenshot::ScreenWindow;
using screenshot::WindowRole;

namespace {

protocol::NativeFailure no_display() {
  return protocol::NativeServiceError{protocol::NativeErrorCode::permissionDenied,
                                 "Screen Recording permission is required to capture the display.", true};
}

protocol::NativeFailure content_unavailable() {
  return protocol::NativeServiceError{protocol::NativeErrorCode::contentUnavailable,
                                 "Shareable screen content is temporarily unavailable.", true};
}

// Trying again cannot help: the session itself has to change.
protocol::NativeFailure wayland_session() {
  return protocol::NativeServiceError{protocol::NativeErrorCode::recordingUnsupported, std::string(core::kWaylandCaptureRefusal),
                                 false};
}

protocol::NativeFailure portal_failure(const PortalScreenshotFailure& failure) {
  return screenshot_portal_failure(failure);
}

// The area through a stream grabber of its own, whose repair paints the
// windows kept out of captures from the Composite pixmaps beneath them.
std::optional<ScreenImage> grab_repaired(const PixelRect& area) {
  auto grabber = ScreenStreamGrabber::open_area(area);
  if (!grabber) return std::nullopt;
  (void)(*grabber)->changed();
  recording::ScreenFrame frame;
  auto grabbed = (*grabber)->grab(frame, nullptr);
  if (!grabbed || *grabbed != GrabOutcome::delivered) return std::nullopt;
  return ScreenImage{frame.width, frame.height, frame.stride, false, std::move(frame.bgrx)};
}

// The own pixels per root pixel of the output that holds `area`, an Xwayland
// monitor of a Wayland session; 1 where none holds it whole.
double output_pixel_scale(const XcbScreen::Connection& x, const PixelRect& area) {
  XcbReply<xcb_randr_get_monitors_reply_t> monitors(
      xcb_randr_get_monitors_reply(x.c, xcb_randr_get_monitors(x.c, x.root(), 1), nullptr));
  if (!monitors) return 1;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
    const PixelRect bounds{it.data->x, it.data->y, it.data->width, it.data->height};
    if (area.x >= bounds.x && area.y >= bounds.y && area.x + area.width <= bounds.x + bounds.width &&
        area.y + area.height <= bounds.y + bounds.height)
      return pixel_scale_for(bounds, wayland_outputs());
  }
  return 1;
}

}  // namespace

XcbScreen::XcbScreen() = default;
XcbScreen::~XcbScreen() = default;

protocol::NativeResult<ScreenLayout> XcbScreen::layout() const { return read_layout(false); }
protocol::NativeResult<ScreenLayout> XcbScreen::still_layout() const { return read_layout(true); }

protocol::NativeResult<ScreenLayout> XcbScreen::read_layout(bool stills) const {
  std::lock_guard lock(mutex_);
  Connection* x = connection();
  if (!x) return std::unexpected(no_display());
  if (x->wayland_session && !stills) return std::unexpected(wayland_session());
  ScreenLayout layout;
  layout.dpi = screenshot::dpi_from_resources(x->resources());
  XcbReply<xcb_randr_get_monitors_reply_t> monitors(
      xcb_randr_get_monitors_reply(x->c, xcb_randr_get_monitors(x->c, x->root(), 1), nullptr));
  if (!monitors) {
    // Without RandR the whole screen is the one display.
    layout.monitors.push_back(
        {"screen", {0, 0, x->screen->width_in_pixels, x->screen->height_in_pixels}, true});
    return layout;
  }
  for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
       xcb_randr_monitor_info_next(&it)) {
    const xcb_randr_monitor_info_t* m = it.data;
    ScreenMonitor monitor;
    std::string output;
    if (xcb_randr_monitor_info_outputs_length(m) > 0) output = x->output_name(xcb_randr_monitor_info_outputs(m)[0]);
    monitor.id = core::display_identifier(output, output.empty() ? x->atom_name(m->name) : std::string());
    if (monitor.id.empty()) return std::unexpected(content_unavailable());
    monitor.bounds = {m->x, m->y, m->width, m->height};
    monitor.is_primary = m->primary != 0;
    layout.monitors.push_back(std::move(monitor));
  }
  // Xwayland's monitors are the outputs' logical geometry; a scaled output
  // has more pixels of its own, which its still frames are cut in.
  if (x->wayland_session) {
    const std::vector<WaylandOutput> outputs = wayland_outputs();
    for (ScreenMonitor& monitor : layout.monitors) monitor.pixel_scale = pixel_scale_for(monitor.bounds, outputs);
  }
  return layout;
}

protocol::NativeResult<std::vector<ScreenWindow>> XcbScreen::windows() const {
  std::lock_guard lock(mutex_);
  Connection* x = connection();
  if (!x) return std::unexpected(no_display());
  if (x->wayland_session) return std::unexpected(wayland_session());
  const std::vector<xcb_window_t> stack = x->stacking();
  std::vector<ScreenWindow> windows;
  windows.reserve(stack.size());
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    const xcb_window_t client = *it;
    const xcb_window_t frame = x->top_level(client);
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(x->c, xcb_get_geometry(x->c, frame), nullptr));
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(x->c, xcb_get_window_attributes(x->c, frame), nullptr));
    if (!geometry || !attributes) continue;  // gone since the list was read
    ScreenWindow w;
    w.id = client;
    const std::int64_t border = geometry->border_width;
    w.frame = {geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border};
    w.is_viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect;
    if (w.is_viewable) {
      w.title = x->title(client);
      w.pid = x->pid(client);
      w.class_name = x->class_name(client);
      w.role = x->role(client);
      w.keep_above = x->keep_above(client);
    }
    windows.push_back(std::move(w));
  }
  return windows;
}

bool XcbScreen::is_wayland_session() const {
  std::lock_guard lock(mutex_);
  const Connection* x = connection();
  return x && x->wayland_session;
}

void XcbScreen::warm_up() const {
  std::lock_guard lock(mutex_);
  Connection* x = connection();
  if (!x || x->wayland_session) return;
  auto image = x->get_image(x->root(), PixelRect{0, 0, x->screen->width_in_pixels, x->screen->height_in_pixels}, false);
  if (!image) return;
  // The server's writes mapped the pages on its side only: reading one byte of
  // each maps them here too, before an encoder reads them under a capture.
  const std::uint8_t* pixels = image->pixels();
  std::uint8_t seen = 0;
  for (std::size_t at = 0; at < image->pixel_bytes(); at += 4096) seen ^= pixels[at];
  volatile std::uint8_t sink = seen;
  (void)sink;
}

protocol::NativeResult<ScreenImage> XcbScreen::grab(const PixelRect& area) const { return read_pixels(area, false); }
protocol::NativeResult<ScreenImage> XcbScreen::still_grab(const PixelRect& area) const { return read_pixels(area, true); }

protocol::NativeResult<ScreenImage> XcbScreen::read_pixels(const PixelRect& area, bool stills) const {
  std::lock_guard lock(mutex_);
  Connection* x = connection();
  if (!x) return std::unexpected(xcb_capture_failed("connect"));
  if (x->wayland_session) {
    if (!stills) return std::unexpected(wayland_session());
    return portal_grab(*x, area);
  }
  auto unshared = unshared_windows(x->c, x->root(), area);
  if (unshared.empty()) return x->get_image(x->root(), area, false);
  // A compositing manager keeps every window's pixels: ours are repainted
  // from what lies beneath them, with nothing moving on the screen.
  if (compositing_manager_runs(x->c, x->screen_number)) {
    if (auto repaired = grab_repaired(area)) return std::move(*repaired);
  }
  // Otherwise the screen beneath them exists only once they are gone.
  constexpr auto kRepaintLimit = std::chrono::milliseconds(700);
  WindowsMovedAside aside(x->c, x->root(), std::move(unshared), area, kRepaintLimit);
  auto image = x->get_image(x->root(), area, false);
  // The pixels leave the shared memory before the windows come back.
  if (image && image->lent) {
    ScreenImage owned{image->width, image->height, image->stride, false, {}};
    owned.bgra.assign(image->pixels(), image->pixels() + image->pixel_bytes());
    return owned;
  }
  return image;
}

// The portal pictures the whole desktop; the Xwayland root has the desktop's
// logical size, which is what `area` is measured in, and the cut has the own
// pixels of the output `area` lies on.
protocol::NativeResult<ScreenImage> XcbScreen::portal_grab(const Connection& x, const PixelRect& area) const {
  // A first call starts the portal and its backend on the bus, and a desktop
  // may ask the person first: that takes seconds, not the 0.1 s of a warm one.
  constexpr std::chrono::milliseconds kPortalLimit{30000};
  auto shot = portal_screenshot(kPortalLimit);
  if (!shot) return std::unexpected(portal_failure(shot.error()));
  // A portal that pictured nothing gives no frame, never a black one.
  const std::uint8_t* pixels = shot->pixels();
  bool blank = true;
  for (std::size_t at = 0; blank && at + 3 < shot->pixel_bytes(); at += 4)
    blank = (pixels[at] | pixels[at + 1] | pixels[at + 2]) == 0;
  if (blank) return std::unexpected(portal_failure({PortalScreenshotError::failed, "all black"}));
  const double scale = output_pixel_scale(x, area);
  return cut_to_desktop(*shot, x.screen->width_in_pixels, x.screen->height_in_pixels, area, scale);
}

protocol::NativeResult<ScreenImage> XcbScreen::grab_window(std::uint32_t id, std::int64_t width,
                                                      std::int64_t height) const {
  std::lock_guard lock(mutex_);
  Connection* x = connection();
  if (!x) return std::unexpected(xcb_capture_failed("connect"));
  if (x->wayland_session) return std::unexpected(wayland_session());
  if (!x->has_composite) return std::unexpected(xcb_capture_failed("composite"));
  const xcb_window_t frame = x->top_level(id);
  XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(x->c, xcb_get_geometry(x->c, frame), nullptr));
  if (!geometry) return std::unexpected(xcb_capture_failed("window-geometry"));
  // Redirecting keeps the window's contents off screen. The server fills the
  // new pixmap from what is shown, so the window was brought forward first; a
  // compositing manager that already redirects it keeps its own pixmap.
  XcbReply<xcb_generic_error_t> refused(xcb_request_check(
      x->c, xcb_composite_redirect_window_checked(x->c, frame, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
  const bool redirected = !refused;
  const xcb_pixmap_t pixmap = xcb_generate_id(x->c);
  XcbReply<xcb_generic_error_t> unnamed(
      xcb_request_check(x->c, xcb_composite_name_window_pixmap_checked(x->c, frame, pixmap)));
  auto release = [&] {
    if (redirected) xcb_composite_unredirect_window(x->c, frame, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_flush(x->c);
  };
  if (unnamed) {
    release();
    return std::unexpected(xcb_capture_failed("name-window-pixmap"));
  }
  const std::int64_t full_width = geometry->width + 2 * geometry->border_width;
  const std::int64_t full_height = geometry->height + 2 * geometry->border_width;
  auto image = x->get_image(pixmap, {0, 0, std::min(width, full_width), std::min(height, full_height)},
                            geometry->depth == 32);
  xcb_free_pixmap(x->c, pixmap);
  release();
  return image;
}

bool XcbScreen::request_activation(std::uint32_t id) const {
  std::lock_guard lock(mutex_);
  Connection* x = connection();
  if (!x || !x->has_ewmh) return false;
  // Source 2: a pager-like tool acting for the user, which window managers
  // honour without focus-stealing checks.
  xcb_ewmh_request_change_active_window(&x->ewmh, 0, id, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                        XCB_NONE);
  xcb_flush(x->c);
  return true;
}

bool XcbScreen::is_active(std::uint32_t id) const {
  std::lock_guard lock(mutex_);
  Connection* x = connection();
  if (!x || !x->has_ewmh) return false;
  xcb_window_t active = XCB_NONE;
  if (!xcb_ewmh_get_active_window_reply(&x->ewmh, xcb_ewmh_get_active_window(&x->ewmh, 0), &active, nullptr))
    return false;
  return active == id;
}

}  // namespace velmora::native::linux_platform
