#include "linux/pango_sample_renderer.h"

#include <dlfcn.h>

#include <memory>
#include <optional>

#include <cairo.h>
#include <pango/pangocairo.h>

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
struct PangoCairo {
  decltype(&cairo_image_surface_create) image_surface_create = nullptr;
  decltype(&cairo_surface_status) surface_status = nullptr;
  decltype(&cairo_surface_flush) surface_flush = nullptr;
  decltype(&cairo_surface_destroy) surface_destroy = nullptr;
  decltype(&cairo_image_surface_get_data) image_surface_get_data = nullptr;
  decltype(&cairo_image_surface_get_stride) image_surface_get_stride = nullptr;
  decltype(&cairo_create) create = nullptr;
  decltype(&cairo_status) status = nullptr;
  decltype(&cairo_destroy) destroy = nullptr;
  decltype(&cairo_set_source_rgb) set_source_rgb = nullptr;
  decltype(&cairo_paint) paint = nullptr;
  decltype(&cairo_move_to) move_to = nullptr;
  decltype(&pango_cairo_create_layout) create_layout = nullptr;
  decltype(&pango_cairo_show_layout) show_layout = nullptr;
  decltype(&pango_font_description_from_string) font_from_string = nullptr;
  decltype(&pango_font_description_set_absolute_size) font_set_absolute_size = nullptr;
  decltype(&pango_font_description_free) font_free = nullptr;
  decltype(&pango_layout_set_font_description) layout_set_font = nullptr;
  decltype(&pango_layout_set_text) layout_set_text = nullptr;
  decltype(&pango_layout_get_baseline) layout_get_baseline = nullptr;
  decltype(&g_object_unref) object_unref = nullptr;
};

template <typename Function>
bool bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

// Opened once and kept for the life of the process; none when missing.
const PangoCairo* pango_cairo() {
  static const std::optional<PangoCairo> loaded = []() -> std::optional<PangoCairo> {
    void* library = ::dlopen("libpangocairo-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    PangoCairo p;
    const bool bound =
        bind(library, "cairo_image_surface_create", p.image_surface_create) &&
        bind(library, "cairo_surface_status", p.surface_status) &&
        bind(library, "cairo_surface_flush", p.surface_flush) &&
        bind(library, "cairo_surface_destroy", p.surface_destroy) &&
        bind(library, "cairo_image_surface_get_data", p.image_surface_get_data) &&
        bind(library, "cairo_image_surface_get_stride", p.image_surface_get_stride) &&
        bind(library, "cairo_create", p.create) && bind(library, "cairo_status", p.status) &&
        bind(library, "cairo_destroy", p.destroy) && bind(library, "cairo_set_source_rgb", p.set_source_rgb) &&
        bind(library, "cairo_paint", p.paint) && bind(library, "cairo_move_to", p.move_to) &&
        bind(library, "pango_cairo_create_layout", p.create_layout) &&
        bind(library, "pango_cairo_show_layout", p.show_layout) &&
        bind(library, "pango_font_description_from_string", p.font_from_string) &&
        bind(library, "pango_font_description_set_absolute_size", p.font_set_absolute_size) &&
        bind(library, "pango_font_description_free", p.font_free) &&
        bind(library, "pango_layout_set_font_description", p.layout_set_font) &&
        bind(library, "pango_layout_set_text", p.layout_set_text) &&
        bind(library, "pango_layout_get_baseline", p.layout_get_baseline) &&
        bind(library, "g_object_unref", p.object_unref);
    if (!bound) return std::nullopt;
    return p;
  }();
  return loaded ? &*loaded : nullptr;
}

}  // namespace

std::optional<screenshot::RgbImage> PangoSampleRenderer::render(const std::string& text) const {
  const PangoCairo* pc = pango_cairo();
  if (pc == nullptr) return std::nullopt;
  const auto surface_deleter = [pc](cairo_surface_t* s) { pc->surface_destroy(s); };
  const auto context_deleter = [pc](cairo_t* c) { pc->destroy(c); };
  const auto layout_deleter = [pc](PangoLayout* l) { pc->object_unref(l); };
  const auto font_deleter = [pc](PangoFontDescription* f) { pc->font_free(f); };

  std::unique_ptr<cairo_surface_t, decltype(surface_deleter)> surface(
      pc->image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight), surface_deleter);
  if (pc->surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  std::unique_ptr<cairo_t, decltype(context_deleter)> cr(pc->create(surface.get()), context_deleter);
  if (pc->status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  pc->set_source_rgb(cr.get(), 1, 1, 1);
  pc->paint(cr.get());

  std::unique_ptr<PangoLayout, decltype(layout_deleter)> layout(pc->create_layout(cr.get()), layout_deleter);
  std::unique_ptr<PangoFontDescription, decltype(font_deleter)> font(pc->font_from_string("Helvetica"),
                                                                      font_deleter);
  if (!layout || !font) return std::nullopt;
  pc->font_set_absolute_size(font.get(), kTextPixels * PANGO_SCALE);
  pc->layout_set_font(layout.get(), font.get());
  pc->layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  const double baseline = double(pc->layout_get_baseline(layout.get())) / PANGO_SCALE;
  pc->set_source_rgb(cr.get(), 0, 0, 0);
  pc->move_to(cr.get(), kLeft, kBaseline - baseline);
  pc->show_layout(cr.get(), layout.get());
  pc->surface_flush(surface.get());
  if (pc->status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;

  screenshot::RgbImage image{.width = kWidth, .height = kHeight, .rgb = {}};
  image.rgb.reserve(std::size_t{kWidth} * kHeight * 3);
  const unsigned char* data = pc->image_surface_get_data(surface.get());
  const int stride = pc->image_surface_get_stride(surface.get());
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
