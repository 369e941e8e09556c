#include "linux/xcb_screen.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/display_identity.h"
#include "core/log.h"
#include "linux/screen_stream_grabber.h"
#include "core/session_kind.h"
#include "linux/portal_screenshot.h"
#include "linux/unshared_windows.h"
#include "linux/xcb_reply.h"
#include "screenshot/screen_geometry.h"

namespace velmora::native::linux_platform {

using screenshot::PixelRect;
using screenshot::ScreenImage;
using screenshot::ScreenLayout;
using screenshot::ScreenMonitor;
using screenshot::ScreenWindow;
using screenshot::WindowRole;

namespace {

cli::NativeFailure no_display() {
  return cli::NativeServiceError{cli::NativeErrorCode::permissionDenied,
                                 "Screen Recording permission is required to capture the display.", true};
}

cli::NativeFailure content_unavailable() {
  return cli::NativeServiceError{cli::NativeErrorCode::contentUnavailable,
                                 "Shareable screen content is temporarily unavailable.", true};
}

// Trying again cannot help: the session itself has to change.
cli::NativeFailure wayland_session() {
  return cli::NativeServiceError{cli::NativeErrorCode::recordingUnsupported, std::string(core::kWaylandCaptureRefusal),
                                 false};
}

cli::NativeFailure portal_failure(const PortalScreenshotFailure& failure) {
  switch (failure.error) {
    case PortalScreenshotError::unavailable: return wayland_session();
    case PortalScreenshotError::refused:
      return cli::NativeServiceError{cli::NativeErrorCode::permissionDenied,
                                     "The desktop did not allow the screenshot. Allow Velmora to take screenshots in "
                                     "the desktop's privacy settings, then try again.",
                                     true};
    case PortalScreenshotError::failed:
    case PortalScreenshotError::timed_out: break;
  }
  return cli::NativeServiceError{cli::NativeErrorCode::captureFailed,
                                 "The desktop's screenshot service gave no picture of the screen. Try again.", true};
}

cli::NativeFailure capture_failed(const char* call) {
  core::log::line("screen-grab-failed", {{"call", call}});
  return cli::NativeServiceError{cli::NativeErrorCode::captureFailed,
                                 "The screenshot could not be captured. Try the selection again.", true};
}

std::string latin1_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The client's mapping of a shared memory segment. It outlives the server's
// attachment while an image still holds it.
struct ShmMapping {
  void* memory = reinterpret_cast<void*>(-1);
  std::size_t bytes = 0;
  ShmMapping() = default;
  ShmMapping(const ShmMapping&) = delete;
  ShmMapping& operator=(const ShmMapping&) = delete;
  ~ShmMapping() {
    if (memory != reinterpret_cast<void*>(-1)) ::shmdt(memory);
  }
};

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

}  // namespace

struct XcbScreen::Connection {
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  int screen_number = 0;
  xcb_ewmh_connection_t ewmh{};
  bool has_ewmh = false;
  bool has_shm = false;
  bool has_composite = false;
  bool has_res = false;
  // Nothing of the screen can be read: every call answers the session's error.
  bool wayland_session = false;
  xcb_atom_t utf8_string = XCB_NONE;
  // One segment for every grab of this connection: a worker that freezes the
  // screen again reuses memory whose pages are already mapped on both sides.
  mutable std::shared_ptr<ShmMapping> shm;
  mutable xcb_shm_seg_t shm_seg = 0;
  mutable bool shm_attached = false;

  ~Connection() {
    detach_shm();
    if (has_ewmh) xcb_ewmh_connection_wipe(&ewmh);
    if (c) xcb_disconnect(c);
  }

  void detach_shm() const {
    if (shm_attached) xcb_shm_detach(c, shm_seg);
    shm_attached = false;
    shm.reset();
  }

  // The attached segment with room for `bytes` that no image holds any more,
  // made anew when there is none; null when the server refuses it.
  ShmMapping* free_shm(std::size_t bytes) const {
    if (shm_attached && shm && shm.use_count() == 1 && shm->bytes >= bytes) return shm.get();
    detach_shm();
    auto mapping = std::make_shared<ShmMapping>();
    const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return nullptr;
    mapping->memory = ::shmat(id, nullptr, 0);
    bool attached = false;
    xcb_shm_seg_t seg = 0;
    if (mapping->memory != reinterpret_cast<void*>(-1)) {
      mapping->bytes = bytes;
      seg = xcb_generate_id(c);
      XcbReply<xcb_generic_error_t> error(xcb_request_check(c, xcb_shm_attach_checked(c, seg, id, 0)));
      attached = !error;
    }
    // Marked for removal now: the segment goes away with its last attachment
    // even if this process dies.
    ::shmctl(id, IPC_RMID, nullptr);
    if (!attached) return nullptr;
    shm = std::move(mapping);
    shm_seg = seg;
    shm_attached = true;
    return shm.get();
  }

  xcb_window_t root() const { return screen->root; }

  bool extension_present(xcb_extension_t* extension) const {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    return data && data->present;
  }

  // The child of the root that holds `window`: the window manager's frame,
  // or the window itself when nothing reparented it.
  xcb_window_t top_level(xcb_window_t window) const {
    for (int depth = 0; depth < 64; ++depth) {
      XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
      if (!tree || tree->parent == root() || tree->parent == XCB_NONE) return window;
      window = tree->parent;
    }
    return window;
  }

  std::string atom_name(xcb_atom_t atom) const {
    XcbReply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!name) return {};
    return std::string(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
  }

  std::string output_name(xcb_randr_output_t output) const {
    XcbReply<xcb_randr_get_output_info_reply_t> info(
        xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, output, XCB_CURRENT_TIME), nullptr));
    if (!info) return {};
    return std::string(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                       xcb_randr_get_output_info_name_length(info.get()));
  }

  bool extension_named(std::string_view name) const {
    XcbReply<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(
        c, xcb_query_extension(c, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply && reply->present;
  }

  std::vector<std::string> output_names() const {
    XcbReply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root()), nullptr));
    if (!resources) return {};
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
    std::vector<std::string> names;
    for (int i = 0; i < xcb_randr_get_screen_resources_current_outputs_length(resources.get()); ++i)
      names.push_back(output_name(outputs[i]));
    return names;
  }

  bool root_is_blank() const {
    auto image = get_image(root(), PixelRect{0, 0, screen->width_in_pixels, screen->height_in_pixels}, false);
    if (!image) return false;
    const std::uint8_t* pixels = image->pixels();
    return std::all_of(pixels, pixels + image->pixel_bytes(), [](std::uint8_t b) { return b == 0; });
  }

  std::string resources() const {
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 20), nullptr));
    if (!reply || reply->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       xcb_get_property_value_length(reply.get()));
  }

  std::string title(xcb_window_t window) const {
    if (has_ewmh) {
      xcb_ewmh_get_utf8_strings_reply_t name;
      if (xcb_ewmh_get_wm_name_reply(const_cast<xcb_ewmh_connection_t*>(&ewmh),
                                     xcb_ewmh_get_wm_name(const_cast<xcb_ewmh_connection_t*>(&ewmh), window), &name,
                                     nullptr)) {
        std::string text(name.strings, name.strings_len);
        xcb_ewmh_get_utf8_strings_reply_wipe(&name);
        if (!text.empty()) return text;
      }
    }
    xcb_icccm_get_text_property_reply_t name;
    if (!xcb_icccm_get_wm_name_reply(c, xcb_icccm_get_wm_name(c, window), &name, nullptr)) return {};
    std::string text(name.name, name.name_len);
    const bool utf8 = name.encoding == utf8_string && utf8_string != XCB_NONE;
    xcb_icccm_get_text_property_reply_wipe(&name);
    return utf8 ? text : latin1_to_utf8(text);
  }

  std::int32_t pid(xcb_window_t window) const {
    std::uint32_t value = 0;
    if (has_ewmh && xcb_ewmh_get_wm_pid_reply(const_cast<xcb_ewmh_connection_t*>(&ewmh),
                                              xcb_ewmh_get_wm_pid(const_cast<xcb_ewmh_connection_t*>(&ewmh), window),
                                              &value, nullptr) &&
        value > 0)
      return static_cast<std::int32_t>(value);
    if (!has_res) return 0;
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    XcbReply<xcb_res_query_client_ids_reply_t> ids(
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr));
    if (!ids) return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem; xcb_res_client_id_value_next(&it)) {
      if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && xcb_res_client_id_value_value_length(it.data) >= 1)
        return static_cast<std::int32_t>(*xcb_res_client_id_value_value(it.data));
    }
    return 0;
  }

  std::string class_name(xcb_window_t window) const {
    xcb_icccm_get_wm_class_reply_t wm_class;
    if (!xcb_icccm_get_wm_class_reply(c, xcb_icccm_get_wm_class(c, window), &wm_class, nullptr)) return {};
    std::string name = wm_class.class_name ? wm_class.class_name : "";
    xcb_icccm_get_wm_class_reply_wipe(&wm_class);
    return name;
  }

  WindowRole role(xcb_window_t window) const {
    if (!has_ewmh) return WindowRole::normal;
    auto* e = const_cast<xcb_ewmh_connection_t*>(&ewmh);
    xcb_ewmh_get_atoms_reply_t types;
    if (!xcb_ewmh_get_wm_window_type_reply(e, xcb_ewmh_get_wm_window_type(e, window), &types, nullptr))
      return WindowRole::normal;
    WindowRole role = WindowRole::normal;
    const std::pair<xcb_atom_t, WindowRole> table[] = {
        {e->_NET_WM_WINDOW_TYPE_DESKTOP, WindowRole::desktop},
        {e->_NET_WM_WINDOW_TYPE_DOCK, WindowRole::dock},
        {e->_NET_WM_WINDOW_TYPE_TOOLBAR, WindowRole::toolbar},
        {e->_NET_WM_WINDOW_TYPE_MENU, WindowRole::menu},
        {e->_NET_WM_WINDOW_TYPE_DROPDOWN_MENU, WindowRole::menu},
        {e->_NET_WM_WINDOW_TYPE_POPUP_MENU, WindowRole::menu},
        {e->_NET_WM_WINDOW_TYPE_COMBO, WindowRole::menu},
        {e->_NET_WM_WINDOW_TYPE_UTILITY, WindowRole::utility},
        {e->_NET_WM_WINDOW_TYPE_SPLASH, WindowRole::splash},
        {e->_NET_WM_WINDOW_TYPE_DIALOG, WindowRole::dialog},
        {e->_NET_WM_WINDOW_TYPE_TOOLTIP, WindowRole::tooltip},
        {e->_NET_WM_WINDOW_TYPE_NOTIFICATION, WindowRole::notification},
        {e->_NET_WM_WINDOW_TYPE_NORMAL, WindowRole::normal},
    };
    // The first type this table knows wins, as the window manager reads them.
    bool found = false;
    for (std::uint32_t i = 0; i < types.atoms_len && !found; ++i) {
      for (const auto& [atom, r] : table) {
        if (types.atoms[i] == atom) {
          role = r;
          found = true;
          break;
        }
      }
    }
    xcb_ewmh_get_atoms_reply_wipe(&types);
    return role;
  }

  bool keep_above(xcb_window_t window) const {
    if (!has_ewmh) return false;
    auto* e = const_cast<xcb_ewmh_connection_t*>(&ewmh);
    xcb_ewmh_get_atoms_reply_t states;
    if (!xcb_ewmh_get_wm_state_reply(e, xcb_ewmh_get_wm_state(e, window), &states, nullptr)) return false;
    const bool above = std::find(states.atoms, states.atoms + states.atoms_len, e->_NET_WM_STATE_ABOVE) !=
                       states.atoms + states.atoms_len;
    xcb_ewmh_get_atoms_reply_wipe(&states);
    return above;
  }

  // Back to front, as the window manager stacks them; without one, the
  // root's children.
  std::vector<xcb_window_t> stacking() const {
    if (has_ewmh) {
      auto* e = const_cast<xcb_ewmh_connection_t*>(&ewmh);
      xcb_ewmh_get_windows_reply_t list;
      if (xcb_ewmh_get_client_list_stacking_reply(e, xcb_ewmh_get_client_list_stacking(e, 0), &list, nullptr)) {
        std::vector<xcb_window_t> windows(list.windows, list.windows + list.windows_len);
        xcb_ewmh_get_windows_reply_wipe(&list);
        return windows;
      }
    }
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root()), nullptr));
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
  }

  // Z-pixmap pixels of a drawable, through shared memory when the server
  // offers it.
  cli::NativeResult<ScreenImage> get_image(xcb_drawable_t drawable, const PixelRect& area, bool has_alpha) const {
    if (area.width <= 0 || area.height <= 0 || area.width > 32767 || area.height > 32767)
      return std::unexpected(capture_failed("area"));
    ScreenImage image{area.width, area.height, area.width * 4, has_alpha, {}};
    const std::size_t size = static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(image.height);
    const auto x = static_cast<std::int16_t>(area.x), y = static_cast<std::int16_t>(area.y);
    const auto w = static_cast<std::uint16_t>(area.width), h = static_cast<std::uint16_t>(area.height);
    if (has_shm) {
      if (const ShmMapping* mapping = free_shm(size)) {
        XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            c, xcb_shm_get_image(c, drawable, x, y, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shm_seg, 0), nullptr));
        if (!reply || reply->size < size) return std::unexpected(capture_failed("shm-get-image"));
        image.lent = std::shared_ptr<const std::uint8_t>(shm, static_cast<const std::uint8_t*>(mapping->memory));
        image.lent_bytes = size;
        return image;
      }
    }
    XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, y, w, h, ~0u), nullptr));
    if (!reply || static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < size)
      return std::unexpected(capture_failed("get-image"));
    const std::uint8_t* bytes = xcb_get_image_data(reply.get());
    image.bgra.assign(bytes, bytes + size);
    return image;
  }
};

XcbScreen::XcbScreen() = default;
XcbScreen::~XcbScreen() = default;

XcbScreen::Connection* XcbScreen::connection() const {
  if (connection_ && !xcb_connection_has_error(connection_->c)) return connection_.get();
  connection_.reset();
  auto made = std::make_unique<Connection>();
  int screen_number = 0;
  made->c = xcb_connect(nullptr, &screen_number);
  made->screen_number = screen_number;
  if (xcb_connection_has_error(made->c)) return nullptr;
  auto it = xcb_setup_roots_iterator(xcb_get_setup(made->c));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return nullptr;
  made->screen = it.data;

  // Frames are read as 32 bits per pixel, least significant byte first.
  bool pixels_ok = xcb_get_setup(made->c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  bool format_ok = false;
  const xcb_setup_t* setup = xcb_get_setup(made->c);
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == made->screen->root_depth && f.data->bits_per_pixel == 32) format_ok = true;
  if (!pixels_ok || !format_ok)
    core::log::line("screen-format-unsupported", {{"depth", std::to_string(made->screen->root_depth)}});

  xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(made->c, &made->ewmh);
  made->has_ewmh = cookies && xcb_ewmh_init_atoms_replies(&made->ewmh, cookies, nullptr);
  made->utf8_string = made->has_ewmh ? made->ewmh.UTF8_STRING : XCB_NONE;
  made->has_shm = made->extension_present(&xcb_shm_id);
  if (made->extension_present(&xcb_composite_id)) {
    XcbReply<xcb_composite_query_version_reply_t> v(
        xcb_composite_query_version_reply(made->c, xcb_composite_query_version(made->c, 0, 4), nullptr));
    made->has_composite = v && (v->major_version > 0 || v->minor_version >= 2);
  }
  if (made->extension_present(&xcb_res_id)) {
    XcbReply<xcb_res_query_version_reply_t> v(
        xcb_res_query_version_reply(made->c, xcb_res_query_version(made->c, 1, 2), nullptr));
    made->has_res = v && (v->server_major > 1 || (v->server_major == 1 && v->server_minor >= 2));
  }
  bool has_randr = false;
  if (made->extension_present(&xcb_randr_id)) {
    XcbReply<xcb_randr_query_version_reply_t> v(
        xcb_randr_query_version_reply(made->c, xcb_randr_query_version(made->c, 1, 5), nullptr));
    has_randr = static_cast<bool>(v);
  }
  core::SessionSignals signals = core::environment_signals();
  signals.xwayland_extension = made->extension_named("XWAYLAND");
  if (has_randr) signals.output_names = made->output_names();
  made->wayland_session =
      core::session_kind(signals, [&made] { return made->root_is_blank(); }) == core::SessionKind::wayland;
  if (made->wayland_session) core::log::line("screen-wayland-session", {});
  connection_ = std::move(made);
  return connection_.get();
}

cli::NativeResult<ScreenLayout> XcbScreen::layout() const { return read_layout(false); }
cli::NativeResult<ScreenLayout> XcbScreen::still_layout() const { return read_layout(true); }

cli::NativeResult<ScreenLayout> XcbScreen::read_layout(bool stills) const {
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
  return layout;
}

cli::NativeResult<std::vector<ScreenWindow>> XcbScreen::windows() const {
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

cli::NativeResult<ScreenImage> XcbScreen::grab(const PixelRect& area) const { return read_pixels(area, false); }
cli::NativeResult<ScreenImage> XcbScreen::still_grab(const PixelRect& area) const { return read_pixels(area, true); }

cli::NativeResult<ScreenImage> XcbScreen::read_pixels(const PixelRect& area, bool stills) const {
  std::lock_guard lock(mutex_);
  Connection* x = connection();
  if (!x) return std::unexpected(capture_failed("connect"));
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
// logical size, which is what `area` is measured in.
cli::NativeResult<ScreenImage> XcbScreen::portal_grab(const Connection& x, const PixelRect& area) const {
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
  return cut_to_desktop(*shot, x.screen->width_in_pixels, x.screen->height_in_pixels, area);
}

cli::NativeResult<ScreenImage> XcbScreen::grab_window(std::uint32_t id, std::int64_t width,
                                                      std::int64_t height) const {
  std::lock_guard lock(mutex_);
  Connection* x = connection();
  if (!x) return std::unexpected(capture_failed("connect"));
  if (x->wayland_session) return std::unexpected(wayland_session());
  if (!x->has_composite) return std::unexpected(capture_failed("composite"));
  const xcb_window_t frame = x->top_level(id);
  XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(x->c, xcb_get_geometry(x->c, frame), nullptr));
  if (!geometry) return std::unexpected(capture_failed("window-geometry"));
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
    return std::unexpected(capture_failed("name-window-pixmap"));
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
