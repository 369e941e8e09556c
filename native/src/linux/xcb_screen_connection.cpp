/*
 * Opens the X connection, probes what its server can do, and reads properties, window ancestry and
 * pixels through it. connection() comes first: it fills in the screen, the extension flags and the
 * session kind, and the other methods rely on these without checking them again. Pixels go through
 * get_image(), which prefers one shared memory segment kept between grabs and otherwise copies the
 * image from the X socket. That segment is shared with the images lent from it, so it is reused
 * only once they have let go.
 */
#include "linux/xcb_screen_connection.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/res.h>

#include <algorithm>
#include <optional>

#include "core/log.h"
#include "core/session_kind.h"
#include "linux/xcb_reply.h"

namespace velmora::native::linux_platform {

using screenshot::PixelRect;
using screenshot::ScreenImage;

// Logs which step failed, while the person sees the same message for each of them.
protocol::NativeFailure xcb_capture_failed(const char* call) {
  core::log::line("screen-grab-failed", {{"call", call}});
  return protocol::NativeServiceError{protocol::NativeErrorCode::captureFailed,
                                 "The screenshot could not be captured. Try the selection again.", true};
}

ShmMapping::~ShmMapping() {
  // shmat reports failure as -1, not null, so only another value is an attachment to undo. This
  // ends our own mapping; the server's is ended by detach_shm().
  if (memory != reinterpret_cast<void*>(-1)) ::shmdt(memory);
}

// The pointer holds only until a later call finds the connection broken and replaces it, so
// callers fetch it anew for each operation.
XcbScreen::Connection* XcbScreen::connection() const {
  if (connection_ && !xcb_connection_has_error(connection_->c)) return connection_.get();
  connection_.reset();
  auto made = std::make_unique<Connection>();
  int screen_number = 0;
  made->c = xcb_connect(nullptr, &screen_number);
  made->screen_number = screen_number;
  // xcb_connect returns an object even on failure, and that object still has to be disconnected:
  // made's destructor does it. connection_ stays empty, so the next call tries again.
  if (xcb_connection_has_error(made->c)) return nullptr;
  auto it = xcb_setup_roots_iterator(xcb_get_setup(made->c));
  // For a display ending in .1 this steps once, to the second root; running out of roots means the
  // screen does not exist.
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

  // Every question goes out before the first answer is awaited: one round trip
  // to the server for all of them, not one each, at every start of a command.
  xcb_prefetch_extension_data(made->c, &xcb_shm_id);
  xcb_prefetch_extension_data(made->c, &xcb_composite_id);
  xcb_prefetch_extension_data(made->c, &xcb_res_id);
  xcb_prefetch_extension_data(made->c, &xcb_randr_id);
  // This only sends the atom requests; their replies are collected further down, after the version
  // queries have gone out too.
  xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(made->c, &made->ewmh);
  made->has_shm = made->extension_present(&xcb_shm_id);
  const bool composite_present = made->extension_present(&xcb_composite_id);
  const bool res_present = made->extension_present(&xcb_res_id);
  const bool randr_present = made->extension_present(&xcb_randr_id);
  // A version is asked only of an extension that is present, because XCB shuts the whole
  // connection down on a request for a missing one.
  std::optional<xcb_composite_query_version_cookie_t> composite_version;
  if (composite_present) composite_version = xcb_composite_query_version(made->c, 0, 4);
  std::optional<xcb_res_query_version_cookie_t> res_version;
  if (res_present) res_version = xcb_res_query_version(made->c, 1, 2);
  std::optional<xcb_randr_query_version_cookie_t> randr_version;
  if (randr_present) randr_version = xcb_randr_query_version(made->c, 1, 5);
  made->has_ewmh = cookies && xcb_ewmh_init_atoms_replies(&made->ewmh, cookies, nullptr);
  made->utf8_string = made->has_ewmh ? made->ewmh.UTF8_STRING : XCB_NONE;
  if (composite_version) {
    XcbReply<xcb_composite_query_version_reply_t> v(xcb_composite_query_version_reply(made->c, *composite_version, nullptr));
    // Naming a window's pixmap, which grab_window() needs, came with Composite 0.2: 0.4 passes,
    // 0.1 does not.
    made->has_composite = v && (v->major_version > 0 || v->minor_version >= 2);
  }
  if (res_version) {
    XcbReply<xcb_res_query_version_reply_t> v(xcb_res_query_version_reply(made->c, *res_version, nullptr));
    made->has_res = v && (v->server_major > 1 || (v->server_major == 1 && v->server_minor >= 2));
  }
  bool has_randr = false;
  if (randr_version) {
    XcbReply<xcb_randr_query_version_reply_t> v(xcb_randr_query_version_reply(made->c, *randr_version, nullptr));
    has_randr = static_cast<bool>(v);
  }
  core::SessionSignals signals = core::environment_signals();
  signals.xwayland_extension = made->extension_named("XWAYLAND");
  if (has_randr) signals.output_names = made->output_names();
  // The blank test goes in as a callback because it grabs the whole root, a cost paid only if
  // session_kind asks for it. It must come after has_shm is set, which get_image() reads.
  made->wayland_session =
      core::session_kind(signals, [&made] { return made->root_is_blank(); }) == core::SessionKind::wayland;
  if (made->wayland_session) core::log::line("screen-wayland-session", {});
  connection_ = std::move(made);
  return connection_.get();
}

// The segment is detached first, since that sends a request on c.
XcbScreen::Connection::~Connection() {
  detach_shm();
  if (has_ewmh) xcb_ewmh_connection_wipe(&ewmh);
  if (c) xcb_disconnect(c);
}

void XcbScreen::Connection::detach_shm() const {
  if (shm_attached) xcb_shm_detach(c, shm_seg);
  shm_attached = false;
  // Drops only the connection's share: an image still lent from this memory keeps it mapped until
  // its last copy is gone.
  shm.reset();
}

// Gives a segment of at least `bytes`, or null, on which get_image() falls back to the socket. A
// use count of 1 means no image still borrows the memory. After a released 1920x1080 grab
// (8,294,400 bytes), an 800x600 one (1,920,000) reuses the segment; were the first image still
// held, a new segment would be made, leaving its pixels untouched.
ShmMapping* XcbScreen::Connection::free_shm(std::size_t bytes) const {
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
    // The checked request waits for the server's answer: a server on another machine cannot attach
    // our segment, and this is where that shows.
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

bool XcbScreen::Connection::extension_present(xcb_extension_t* extension) const {
  // XCB caches this reply and owns it, so it must not be freed or wrapped in XcbReply.
  const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
  return data && data->present;
}

// Climbs to the ancestor directly below the root, usually the window manager's frame: for a client
// inside a frame, the first step moves to the frame, and the second finds the root as its parent
// and returns it. If a query fails, the last window reached is returned. The cap of 64 bounds the
// round trips.
xcb_window_t XcbScreen::Connection::top_level(xcb_window_t window) const {
  for (int depth = 0; depth < 64; ++depth) {
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree || tree->parent == root() || tree->parent == XCB_NONE) return window;
    window = tree->parent;
  }
  return window;
}

std::string XcbScreen::Connection::atom_name(xcb_atom_t atom) const {
  XcbReply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
  if (!name) return {};
  // The name has no terminating zero, so its length must be passed along.
  return std::string(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
}

std::string XcbScreen::Connection::output_name(xcb_randr_output_t output) const {
  XcbReply<xcb_randr_get_output_info_reply_t> info(
      xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, output, XCB_CURRENT_TIME), nullptr));
  if (!info) return {};
  return std::string(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                     xcb_randr_get_output_info_name_length(info.get()));
}

bool XcbScreen::Connection::extension_named(std::string_view name) const {
  XcbReply<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(
      c, xcb_query_extension(c, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return reply && reply->present;
}

std::vector<std::string> XcbScreen::Connection::output_names() const {
  // The "current" request returns what the server already knows, without the slow probing of
  // outputs that the plain one may cause.
  XcbReply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
      c, xcb_randr_get_screen_resources_current(c, root()), nullptr));
  if (!resources) return {};
  const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
  std::vector<std::string> names;
  for (int i = 0; i < xcb_randr_get_screen_resources_current_outputs_length(resources.get()); ++i)
    names.push_back(output_name(outputs[i]));
  return names;
}

bool XcbScreen::Connection::root_is_blank() const {
  auto image = get_image(root(), PixelRect{0, 0, screen->width_in_pixels, screen->height_in_pixels}, false);
  // A failed grab is no proof of a blank root, so it counts as not blank.
  if (!image) return false;
  const std::uint8_t* pixels = image->pixels();
  return std::all_of(pixels, pixels + image->pixel_bytes(), [](std::uint8_t b) { return b == 0; });
}

std::string XcbScreen::Connection::resources() const {
  // The length counts 4-byte units, so up to 4 MiB is read. A missing property comes back with
  // format 0 and gives an empty string.
  XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 20), nullptr));
  if (!reply || reply->format != 8) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     xcb_get_property_value_length(reply.get()));
}

protocol::NativeResult<ScreenImage> XcbScreen::Connection::get_image(xcb_drawable_t drawable, const PixelRect& area,
                                                                    bool has_alpha) const {
  // Keeps both sizes within what the 16-bit casts below can carry, and refuses empty areas before
  // a segment is sized for them.
  if (area.width <= 0 || area.height <= 0 || area.width > 32767 || area.height > 32767)
    return std::unexpected(xcb_capture_failed("area"));
  ScreenImage image{area.width, area.height, area.width * 4, has_alpha, {}};
  const std::size_t size = static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(image.height);
  const auto x = static_cast<std::int16_t>(area.x), y = static_cast<std::int16_t>(area.y);
  const auto w = static_cast<std::uint16_t>(area.width), h = static_cast<std::uint16_t>(area.height);
  if (has_shm) {
    if (const ShmMapping* mapping = free_shm(size)) {
      XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
          c, xcb_shm_get_image(c, drawable, x, y, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shm_seg, 0), nullptr));
      if (!reply || reply->size < size) return std::unexpected(xcb_capture_failed("shm-get-image"));
      // Shares ownership of the mapping while pointing at its pixels, so nothing is copied. The
      // raised use count stops free_shm() from handing this memory to the next grab while the
      // image lives.
      image.lent = std::shared_ptr<const std::uint8_t>(shm, static_cast<const std::uint8_t*>(mapping->memory));
      image.lent_bytes = size;
      return image;
    }
  }
  XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, y, w, h, ~0u), nullptr));
  if (!reply || static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < size)
    return std::unexpected(xcb_capture_failed("get-image"));
  const std::uint8_t* bytes = xcb_get_image_data(reply.get());
  // Copied because the reply, which owns these bytes, is freed on return.
  image.bgra.assign(bytes, bytes + size);
  return image;
}

}  // namespace velmora::native::linux_platform
