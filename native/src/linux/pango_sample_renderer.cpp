#include "linux/pango_sample_renderer.h"

#include <memory>

#include <cairo.h>
#include <pango/pangocairo.h>

namespace velmora::native::linux_platform {
namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 256;
constexpr double kLeft = 32;
constexpr double kBaseline = 160;
constexpr int kTextPixels = 64;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct LayoutDeleter {
  void operator()(PangoLayout* l) const { g_object_unref(l); }
};
struct FontDeleter {
  void operator()(PangoFontDescription* f) const { pango_font_description_free(f); }
};

}  // namespace

std::optional<screenshot::RgbImage> PangoSampleRenderer::render(const std::string& text) const {
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());

  std::unique_ptr<PangoLayout, LayoutDeleter> layout(pango_cairo_create_layout(cr.get()));
  std::unique_ptr<PangoFontDescription, FontDeleter> font(pango_font_description_from_string("Helvetica"));
  if (!layout || !font) return std::nullopt;
  pango_font_description_set_absolute_size(font.get(), kTextPixels * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font.get());
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  const double baseline = double(pango_layout_get_baseline(layout.get())) / PANGO_SCALE;
  cairo_set_source_rgb(cr.get(), 0, 0, 0);
  cairo_move_to(cr.get(), kLeft, kBaseline - baseline);
  pango_cairo_show_layout(cr.get(), layout.get());
  cairo_surface_flush(surface.get());
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;

  screenshot::RgbImage image{.width = kWidth, .height = kHeight, .rgb = {}};
  image.rgb.reserve(std::size_t{kWidth} * kHeight * 3);
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < kHeight; ++y) {
    // RGB24 keeps each pixel as a native-endian 32-bit word 0x00RRGGBB.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
    for (int x = 0; x < kWidth; ++x) {
      image.rgb.push_back(static_cast<std::uint8_t>(row[x] >> 16));
      image.rgb.push_back(static_cast<std::uint8_t>(row[x] >> 8));
      image.rgb.push_back(static_cast<std::uint8_t>(row[x]));
    }
  }
  return image;
}

}  // namespace velmora::native::linux_platform
