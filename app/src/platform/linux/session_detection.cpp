/*
 * Decides which kind of session the process runs in and turns that into SessionCapabilities. It
 * starts from the environment's signals, adds what the X server reveals through its extensions and
 * RANDR output names, and leaves the verdict to core::session_kind. The screen grab is passed as a
 * callback, so that costly check runs only if the rule asks for it. A missing X reply weakens the
 * evidence but does not stop the detection.
 */
#include "platform/linux/session_detection.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"
#include "platform/linux/xcb_handles.h"

namespace velmora::platform::linux {
namespace {

// A failed query gives a null reply, which reads the same as an absent extension.
bool extension_named(xcb_connection_t* c, std::string_view name) {
  XcbReply<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(
      c, xcb_query_extension(c, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return reply && reply->present;
}

std::vector<std::string> output_names(xcb_connection_t* c, xcb_window_t root) {
  if (!extension_named(c, "RANDR")) return {};
  // Announces the RANDR version this client speaks before its other RANDR requests; the answer is
  // checked only for having arrived.
  XcbReply<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
  if (!version) return {};
  XcbReply<xcb_randr_get_screen_resources_current_reply_t> resources(
      xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root), nullptr));
  if (!resources) return {};
  const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
  // Ties each output query below to the configuration that was just listed.
  const xcb_timestamp_t stamp = resources->config_timestamp;
  std::vector<std::string> names;
  for (int i = 0; i < xcb_randr_get_screen_resources_current_outputs_length(resources.get()); ++i) {
    XcbReply<xcb_randr_get_output_info_reply_t> info(
        xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, outputs[i], stamp), nullptr));
    if (!info) continue;
    const auto* name = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get()));
    // The name in the reply is not null-terminated, so its length has to be passed along.
    names.emplace_back(name, static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get())));
  }
  return names;
}

// Only asked when the variables say Wayland and the server is not known as
// Xwayland: one grab of the whole root.
bool root_is_blank(xcb_connection_t* c, const xcb_screen_t* screen) {
  XcbReply<xcb_get_image_reply_t> image(xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
                    screen->height_in_pixels, ~0u),
      nullptr));
  // A grab that fails is no evidence of a blank screen.
  if (!image) return false;
  const std::uint8_t* pixels = xcb_get_image_data(image.get());
  return std::all_of(pixels, pixels + xcb_get_image_data_length(image.get()), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

SessionCapabilities detect_session() {
  core::SessionSignals signals = core::environment_signals();
  XcbConnection connection;
  const xcb_screen_t* screen = nullptr;
  // A forced kind needs no evidence from the server, so no connection is opened and screen stays
  // null.
  if (signals.forced != "x11" && signals.forced != "wayland") {
    connection.reset(xcb_connect(nullptr, nullptr));
    // xcb_connect returns an object even when it could not connect; the error check tells the two
    // apart.
    if (connection && xcb_connection_has_error(connection.get()) == 0) {
      screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    }
    if (screen) {
      signals.xwayland_extension = extension_named(connection.get(), "XWAYLAND");
      signals.output_names = output_names(connection.get(), screen->root);
    }
  }
  // A Wayland session without any X server to reach shows X11 programs no
  // pixels at all, as a blank root would.
  const core::SessionKind kind = core::session_kind(
      signals, [&] { return screen == nullptr || root_is_blank(connection.get(), screen); });
  core::log::line("session-kind", {{"kind", std::string(core::word(kind))}});
  return SessionCapabilities::of(kind);
}

}  // namespace velmora::platform::linux
