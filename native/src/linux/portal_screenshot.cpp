#include "linux/portal_screenshot.h"

#include <gio/gio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <random>
#include <thread>

#include "core/log.h"
#include "platform/image_codec.h"
#include "platform/shared_library.h"

namespace velmora::native::linux_platform {
namespace {

// Only a Wayland session's stills come through the portal: GIO (with GObject,
// libmount and libselinux beneath it) is opened on the first of them, not at
// every start of the screen program.
#define VELMORA_GIO_CALLS(X)                                                                       \
  X(g_bus_get_sync) X(g_dbus_connection_call_sync) X(g_dbus_connection_get_unique_name)            \
  X(g_dbus_connection_signal_subscribe) X(g_dbus_connection_signal_unsubscribe) X(g_dbus_error_quark) \
  X(g_object_unref)
VELMORA_LIBRARY_CALLS(GioCalls, gio, VELMORA_GIO_CALLS, VELMORA_SONAME_GIO)

using screenshot::ScreenImage;
using Failure = PortalScreenshotFailure;
using Result = std::expected<ScreenImage, Failure>;

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

template <class T, void (*Free)(T*)>
struct GFree {
  void operator()(T* p) const {
    if (p) Free(p);
  }
};
using Error = std::unique_ptr<GError, GFree<GError, g_error_free>>;
using Variant = std::unique_ptr<GVariant, GFree<GVariant, g_variant_unref>>;
using Context = std::unique_ptr<GMainContext, GFree<GMainContext, g_main_context_unref>>;
using Source = std::unique_ptr<GSource, GFree<GSource, g_source_unref>>;

void unref_object(gpointer p) { gio()->g_object_unref(p); }
struct ObjectFree {
  void operator()(gpointer p) const {
    if (p) unref_object(p);
  }
};
using Bus = std::unique_ptr<GDBusConnection, ObjectFree>;

void free_chars(gchar* p) { g_free(p); }
using Chars = std::unique_ptr<gchar, GFree<gchar, free_chars>>;

// The portal's Request object for `token` is named after our unique bus name:
// ":1.42" becomes "1_42".
std::string request_path(std::string_view unique_name, std::string_view token) {
  std::string sender(unique_name.starts_with(':') ? unique_name.substr(1) : unique_name);
  std::replace(sender.begin(), sender.end(), '.', '_');
  return std::string(kPortalPath) + "/request/" + sender + "/" + std::string(token);
}

std::string fresh_token() {
  std::random_device device;
  return "velmora" + std::to_string(device());
}

struct Answer {
  bool done = false;
  bool timed_out = false;
  std::uint32_t response = 2;
  std::string uri;
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                 gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  guint32 response = 2;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &response, &results);
  Variant owned(results);
  answer->response = response;
  const gchar* uri = nullptr;
  if (results && g_variant_lookup(results, "uri", "&s", &uri) && uri) answer->uri = uri;
  answer->done = true;
}

gboolean on_timeout(gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  answer->timed_out = true;
  return G_SOURCE_REMOVE;
}

ScreenImage to_bgra(const image::RasterImage& raster) {
  ScreenImage image;
  image.width = raster.width;
  image.height = raster.height;
  image.stride = image.width * 4;
  image.bgra.resize(static_cast<std::size_t>(image.stride * image.height));
  const std::size_t step = raster.pixel_bytes();
  const std::size_t high = raster.bytes_per_sample;  // big-endian: the first byte is the high one
  const std::size_t count = std::size_t{raster.width} * raster.height;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* in = raster.pixels.data() + i * step;
    std::uint8_t* out = image.bgra.data() + i * 4;
    const bool gray = raster.channels < 3;
    const std::uint8_t r = in[0];
    const std::uint8_t g = gray ? in[0] : in[high];
    const std::uint8_t b = gray ? in[0] : in[2 * high];
    out[0] = b;
    out[1] = g;
    out[2] = r;
    out[3] = 0xff;
  }
  return image;
}

Result read_image(const std::string& uri) {
  Chars path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
  if (!path) return std::unexpected(Failure{PortalScreenshotError::failed, "not a file: " + uri});
  std::string bytes;
  {
    std::ifstream in(path.get(), std::ios::binary);
    if (!in) return std::unexpected(Failure{PortalScreenshotError::failed, "unreadable file"});
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Written for this request alone: nothing else will read it.
  std::error_code ignored;
  std::filesystem::remove(path.get(), ignored);
  auto raster = platform::decode_first_image(bytes);
  if (!raster || raster->width == 0 || raster->height == 0)
    return std::unexpected(Failure{PortalScreenshotError::failed, "undecodable image"});
  return to_bgra(*raster);
}

// The whole exchange, on the thread that calls it, with a context of its own.
Result exchange(std::chrono::milliseconds limit) {
  const GioCalls* g = gio();
  if (!g) return std::unexpected(Failure{PortalScreenshotError::unavailable, "no GIO"});
  Error error;
  GError* raw = nullptr;
  Bus bus(g->g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  error.reset(raw);
  if (!bus) return std::unexpected(Failure{PortalScreenshotError::unavailable, error ? error->message : "no bus"});

  Context context(g_main_context_new());
  g_main_context_push_thread_default(context.get());
  struct PopContext {
    GMainContext* c;
    ~PopContext() { g_main_context_pop_thread_default(c); }
  } pop{context.get()};

  Answer answer;
  const std::string token = fresh_token();
  const std::string path = request_path(g->g_dbus_connection_get_unique_name(bus.get()), token);
  // Subscribed before the call: a fast portal answers before the call returns.
  const guint subscription =
      g->g_dbus_connection_signal_subscribe(bus.get(), kPortal, "org.freedesktop.portal.Request", "Response",
                                         path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response, &answer, nullptr);
  struct Unsubscribe {
    const GioCalls* g;
    GDBusConnection* bus;
    guint id;
    ~Unsubscribe() { g->g_dbus_connection_signal_unsubscribe(bus, id); }
  } unsubscribe{g, bus.get(), subscription};

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
  g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(FALSE));
  raw = nullptr;
  Variant reply(g->g_dbus_connection_call_sync(bus.get(), kPortal, kPortalPath, "org.freedesktop.portal.Screenshot",
                                            "Screenshot", g_variant_new("(sa{sv})", "", &options),
                                            G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                                            static_cast<gint>(limit.count()), nullptr, &raw));
  error.reset(raw);
  if (!reply) {
    const GQuark dbus_error = g->g_dbus_error_quark();
    const bool missing = error && (g_error_matches(error.get(), dbus_error, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                                   g_error_matches(error.get(), dbus_error, G_DBUS_ERROR_UNKNOWN_METHOD) ||
                                   g_error_matches(error.get(), dbus_error, G_DBUS_ERROR_UNKNOWN_INTERFACE));
    return std::unexpected(Failure{missing ? PortalScreenshotError::unavailable : PortalScreenshotError::failed,
                                   error ? error->message : "no reply"});
  }
  const gchar* handle = nullptr;
  g_variant_get(reply.get(), "(&o)", &handle);
  if (handle && path != handle) {
    // An older portal names its request otherwise: listen there instead.
    return std::unexpected(Failure{PortalScreenshotError::failed, std::string("unexpected request ") + handle});
  }

  Source timer(g_timeout_source_new(static_cast<guint>(limit.count())));
  g_source_set_callback(timer.get(), on_timeout, &answer, nullptr);
  g_source_attach(timer.get(), context.get());
  while (!answer.done && !answer.timed_out) g_main_context_iteration(context.get(), TRUE);
  g_source_destroy(timer.get());

  if (!answer.done) return std::unexpected(Failure{PortalScreenshotError::timed_out, "no response"});
  if (answer.response == 1) return std::unexpected(Failure{PortalScreenshotError::refused, "cancelled"});
  if (answer.response != 0 || answer.uri.empty())
    return std::unexpected(Failure{PortalScreenshotError::refused, "response " + std::to_string(answer.response)});
  return read_image(answer.uri);
}

}  // namespace

Result portal_screenshot(std::chrono::milliseconds limit) {
  std::packaged_task<Result()> task([limit] { return exchange(limit); });
  std::future<Result> done = task.get_future();
  std::thread(std::move(task)).join();
  Result result = done.get();
  if (!result) {
    core::log::line("portal-screenshot-failed", {{"error", std::to_string(static_cast<int>(result.error().error))},
                                                 {"detail", result.error().detail}});
  }
  return result;
}

ScreenImage cut_to_desktop(const ScreenImage& pixels, std::int64_t desktop_width, std::int64_t desktop_height,
                           const screenshot::PixelRect& area) {
  ScreenImage cut;
  cut.width = area.width;
  cut.height = area.height;
  cut.stride = area.width * 4;
  cut.bgra.resize(static_cast<std::size_t>(cut.stride * cut.height));
  // Nearest sample of the portal's pixels for each desktop pixel; the same
  // sizes make this a plain copy.
  for (std::int64_t y = 0; y < area.height; ++y) {
    const std::int64_t sy = std::min(pixels.height - 1, (area.y + y) * pixels.height / desktop_height);
    const std::uint8_t* row = pixels.pixels() + sy * pixels.stride;
    std::uint8_t* out = cut.bgra.data() + y * cut.stride;
    if (pixels.width == desktop_width) {
      std::copy_n(row + area.x * 4, area.width * 4, out);
      continue;
    }
    for (std::int64_t x = 0; x < area.width; ++x) {
      const std::int64_t sx = std::min(pixels.width - 1, (area.x + x) * pixels.width / desktop_width);
      std::copy_n(row + sx * 4, 4, out + x * 4);
    }
  }
  return cut;
}

}  // namespace velmora::native::linux_platform
