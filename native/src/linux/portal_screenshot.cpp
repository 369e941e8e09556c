/*
 * Gets a picture of the whole desktop from the session's Screenshot portal as opaque BGRA pixels,
 * and cuts an area out of such a picture at an output's scale. The request goes through a chain: a
 * fresh thread asks the portal, takes the file URI from its answer, then loads, removes, decodes
 * and converts that file. Each step returns a value or a failure, and the first failure ends the
 * chain and is logged on the caller's thread. The cutting works on pixels already in memory and
 * shares no state with the request.
 */
#include "linux/portal_screenshot.h"

#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <thread>

#include "core/log.h"
#include "platform/image_codec.h"

namespace velmora::native::linux_platform {
namespace {

using screenshot::ScreenImage;
using Failure = PortalScreenshotFailure;
using Result = std::expected<ScreenImage, Failure>;

template <class T, void (*Free)(T*)>
struct GFree {
  void operator()(T* p) const {
    if (p) Free(p);
  }
};
// g_free takes a void pointer, so its own address does not fit the template's void (*)(gchar*);
// this wrapper has the type that fits.
void free_chars(gchar* p) { g_free(p); }
using Chars = std::unique_ptr<gchar, GFree<gchar, free_chars>>;

// Drops any alpha of the source and keeps only the high byte of wider samples. Rows are packed, so
// the stride is exactly four bytes per pixel.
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
    // With fewer than three channels the second sample is not green, so the first one fills all
    // three colours. For 16-bit RGB high is 2, and red, green and blue come from bytes 0, 2 and 4.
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
    // The inner scope closes the stream before the file is removed.
    std::ifstream in(path.get(), std::ios::binary);
    if (!in) return std::unexpected(Failure{PortalScreenshotError::failed, "unreadable file"});
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Written for this request alone: nothing else will read it.
  std::error_code ignored;
  // Removed before decoding, so a picture that cannot be decoded leaves no file behind either.
  // With the error code passed in, a failed removal does not throw and the picture is still used.
  std::filesystem::remove(path.get(), ignored);
  auto raster = platform::decode_first_image(bytes);
  if (!raster || raster->width == 0 || raster->height == 0)
    return std::unexpected(Failure{PortalScreenshotError::failed, "undecodable image"});
  return to_bgra(*raster);
}

// The whole exchange, on the thread that calls it.
Result exchange(std::chrono::milliseconds limit) {
  auto bus = PortalBus::open();
  if (!bus) return std::unexpected(bus.error());
  auto results = bus->request(
      "org.freedesktop.portal.Screenshot", "Screenshot",
      [](const std::string& token) {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        // The portal builds the path of its request object from this token, so the answer can be
        // listened for before the call is made.
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
        g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(FALSE));
        // g_variant_new consumes the builder for the a{sv} part, so the builder needs no clearing.
        return g_variant_new("(sa{sv})", "", &options);
      },
      limit);
  if (!results) return std::unexpected(results.error());
  const gchar* uri = nullptr;
  // "&s" borrows the string from the results, which must stay alive until read_image has made its
  // own copy.
  if (!g_variant_lookup(results->get(), "uri", "&s", &uri) || !uri || !*uri)
    return std::unexpected(Failure{PortalScreenshotError::refused, "no uri"});
  return read_image(uri);
}

}  // namespace

Result portal_screenshot(std::chrono::milliseconds limit) {
  std::packaged_task<Result()> task([limit] { return exchange(limit); });
  // The future has to be taken before the task is moved into the thread. It brings back the
  // result, or an exception thrown by the exchange.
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
                           const screenshot::PixelRect& area, double scale) {
  if (!std::isfinite(scale) || !(scale > 0)) scale = 1;
  ScreenImage cut;
  // Halves round away from zero: 101 logical pixels at 1.5 make 151.5, so 152.
  cut.width = std::llround(static_cast<double>(area.width) * scale);
  cut.height = std::llround(static_cast<double>(area.height) * scale);
  cut.stride = cut.width * 4;
  cut.bgra.resize(static_cast<std::size_t>(cut.stride * cut.height));
  // The output pixels of the whole desktop, across and down: an output pixel
  // p takes the picture's pixel p x picture size / these, whole numbers
  // divided once so that a whole quotient stays whole.
  const double across = static_cast<double>(desktop_width) * scale;
  const double down = static_cast<double>(desktop_height) * scale;
  // The output's pixel grid, from the desktop's origin, where the cut begins.
  const double left = std::round(static_cast<double>(area.x) * scale);
  const double top = std::round(static_cast<double>(area.y) * scale);
  // Nearest sample of the portal's pixels for each output pixel; a picture at
  // the output's own scale makes this a plain copy.
  const bool same = pixels.width == std::llround(static_cast<double>(desktop_width) * scale);
  for (std::int64_t y = 0; y < cut.height; ++y) {
    // With a 2000 pixel high picture of a desktop 1000 pixels high at scale 1, output row 105
    // takes picture row 210. The minimum holds a position past the end on the last row.
    const auto sy = std::min<std::int64_t>(pixels.height - 1, static_cast<std::int64_t>((top + y) * pixels.height / down));
    const std::uint8_t* row = pixels.pixels() + sy * pixels.stride;
    std::uint8_t* out = cut.bgra.data() + y * cut.stride;
    // Rounding can push the cut past the picture's edge. At scale 1.5, a desktop 2 wide gives a
    // picture 3 wide, and an area at x 1, width 1, has left 2 and width 2: 4 exceeds 3, so the
    // loop below repeats the last column instead.
    if (same && static_cast<std::int64_t>(left) + cut.width <= pixels.width) {
      std::copy_n(row + static_cast<std::int64_t>(left) * 4, cut.width * 4, out);
      continue;
    }
    for (std::int64_t x = 0; x < cut.width; ++x) {
      const auto sx = std::min<std::int64_t>(pixels.width - 1, static_cast<std::int64_t>((left + x) * pixels.width / across));
      std::copy_n(row + sx * 4, 4, out + x * 4);
    }
  }
  return cut;
}

}  // namespace velmora::native::linux_platform
