/*
 * Draws one string in black on a white in-memory Cairo surface and returns the pixels as packed
 * 8-bit RGB. Library functions are reached through the table that pango_cairo() returns, and
 * without that table there is no image. The order matters: paint the background, lay out the text,
 * place it by its baseline, flush, check for errors, then copy the rows out.
 */
#include "linux/pango_sample_renderer.h"

#include <memory>
#include <optional>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "core/library_calls.h"

namespace velmora::native::linux_platform {
namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 256;
constexpr double kLeft = 32;
constexpr double kBaseline = 160;
constexpr int kTextPixels = 64;

// Pango and Cairo are opened at the first sample rather than linked: with the
// libraries under them (fontconfig, FreeType, HarfBuzz, pixman, X) they are a
// third of the text program's libraries, and only the warm-up draws. Loading
// them cost every recognition about a tenth of its time.
#define VELMORA_PANGO_CAIRO_CALLS(X)                                                                       \
  X(cairo_image_surface_create) X(cairo_surface_status) X(cairo_surface_flush) X(cairo_surface_destroy)    \
  X(cairo_image_surface_get_data) X(cairo_image_surface_get_stride) X(cairo_create) X(cairo_status)        \
  X(cairo_destroy) X(cairo_set_source_rgb) X(cairo_paint) X(cairo_move_to) X(pango_cairo_create_layout)    \
  X(pango_cairo_show_layout) X(pango_font_description_from_string)                                         \
  X(pango_font_description_set_absolute_size) X(pango_font_description_free)                              \
  X(pango_layout_set_font_description) X(pango_layout_set_text) X(pango_layout_get_baseline) X(g_object_unref)
VELMORA_LIBRARY_CALLS(PangoCairo, pango_cairo, VELMORA_PANGO_CAIRO_CALLS, "libpangocairo-1.0.so.0")

}  // namespace

std::optional<screenshot::RgbImage> PangoSampleRenderer::render(const std::string& text) const {
  const PangoCairo* pc = pango_cairo();
  if (pc == nullptr) return std::nullopt;
  // The deleters go through the same table as the other calls. The owners below are declared
  // surface, context, layout, font, so they are released in the reverse order, each before what it
  // was made from.
  const auto surface_deleter = [pc](cairo_surface_t* s) { pc->cairo_surface_destroy(s); };
  const auto context_deleter = [pc](cairo_t* c) { pc->cairo_destroy(c); };
  const auto layout_deleter = [pc](PangoLayout* l) { pc->g_object_unref(l); };
  const auto font_deleter = [pc](PangoFontDescription* f) { pc->pango_font_description_free(f); };

  std::unique_ptr<cairo_surface_t, decltype(surface_deleter)> surface(
      pc->cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight), surface_deleter);
  // Cairo reports a failed creation through an object in an error state, not a null pointer, so
  // the status is what has to be tested.
  if (pc->cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  std::unique_ptr<cairo_t, decltype(context_deleter)> cr(pc->cairo_create(surface.get()), context_deleter);
  if (pc->cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  // A new surface starts zeroed, which is black here; without this fill the black text would not
  // show.
  pc->cairo_set_source_rgb(cr.get(), 1, 1, 1);
  pc->cairo_paint(cr.get());

  std::unique_ptr<PangoLayout, decltype(layout_deleter)> layout(pc->pango_cairo_create_layout(cr.get()), layout_deleter);
  std::unique_ptr<PangoFontDescription, decltype(font_deleter)> font(pc->pango_font_description_from_string("Helvetica"),
                                                                      font_deleter);
  if (!layout || !font) return std::nullopt;
  // Pango sizes are in units of 1/PANGO_SCALE: 64 * 1024 = 65536. The absolute size is in device
  // units, so screen resolution does not change it.
  pc->pango_font_description_set_absolute_size(font.get(), kTextPixels * PANGO_SCALE);
  pc->pango_layout_set_font_description(layout.get(), font.get());
  pc->pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  const double baseline = double(pc->pango_layout_get_baseline(layout.get())) / PANGO_SCALE;
  pc->cairo_set_source_rgb(cr.get(), 0, 0, 0);
  // Pango draws a layout from its top-left corner, so the top is raised by the first line's
  // baseline. With a baseline of 60 pixels the layout starts at 160 - 60 = 100. No layout width is
  // set, so long text does not wrap and is cut at the right edge.
  pc->cairo_move_to(cr.get(), kLeft, kBaseline - baseline);
  pc->pango_cairo_show_layout(cr.get(), layout.get());
  // Pending drawing must reach memory before the pixels are read directly.
  pc->cairo_surface_flush(surface.get());
  // A context keeps its first error, so this one check covers the drawing calls above.
  if (pc->cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;

  screenshot::RgbImage image{.width = kWidth, .height = kHeight, .rgb = {}};
  image.rgb.reserve(std::size_t{kWidth} * kHeight * 3);
  const unsigned char* data = pc->cairo_image_surface_get_data(surface.get());
  // Rows are stepped by Cairo's stride, which may include padding; the result has none.
  const int stride = pc->cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < kHeight; ++y) {
    // RGB24 keeps each pixel as a native-endian 32-bit word 0x00RRGGBB.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
    for (int x = 0; x < kWidth; ++x) {
      // The narrowing casts keep the low byte: 0x00112233 gives 0x11, 0x22, 0x33.
      image.rgb.push_back(static_cast<std::uint8_t>(row[x] >> 16));
      image.rgb.push_back(static_cast<std::uint8_t>(row[x] >> 8));
      image.rgb.push_back(static_cast<std::uint8_t>(row[x]));
    }
  }
  return image;
}

}  // namespace velmora::native::linux_platform
