/*
 * Draws shapes and text straight into the pixels of an image. open_painter wraps the image's
 * memory in a Cairo surface and hands out a painter over it, so no pixels are copied and the image
 * has to outlive the painter. Drawing calls build a path or a Pango layout and paint it at once,
 * and flush, which the destructor also calls, completes any pending writes to that memory. The
 * text methods and measure_line share one layout helper, so measured and drawn text get the same
 * font setup. Shadows take a detour through a separate alpha mask.
 */
#include "linux/cairo_painter.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "image/blur.h"

namespace velmora::native::linux_platform {
namespace {

using image::PointF;
using image::RectF;
using image::Rgba;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct GObjectDeleter {
  void operator()(void* o) const { g_object_unref(o); }
};
struct FontDeleter {
  void operator()(PangoFontDescription* f) const { pango_font_description_free(f); }
};
struct AttrListDeleter {
  void operator()(PangoAttrList* a) const { pango_attr_list_unref(a); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;
using Layout = std::unique_ptr<PangoLayout, GObjectDeleter>;

// Pango gives extents as integers in 1/1024 of a unit. Keeping the scale a double makes divisions
// by it keep the fraction: 1536 / kPango is 1.5, not 1.
constexpr double kPango = PANGO_SCALE;

void set_colour(cairo_t* cr, const Rgba& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Adds a unit circle stretched to the box. The scale is undone before the caller strokes, because
// Cairo applies the current matrix to the pen too and an outline would otherwise be thicker along
// the longer axis. An empty box adds nothing, which also avoids a scale of zero that would put the
// context into an error state.
void ellipse_path(cairo_t* cr, const RectF& box) {
  if (box.width <= 0 || box.height <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, box.x + box.width / 2, box.y + box.height / 2);
  cairo_scale(cr, box.width / 2, box.height / 2);
  // Without a new sub-path, the arc would be joined by a line to any current point.
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
  cairo_close_path(cr);
  cairo_restore(cr);
}

void polygon_path(cairo_t* cr, std::span<const PointF> points) {
  if (points.empty()) return;
  cairo_move_to(cr, points[0].x, points[0].y);
  for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
  cairo_close_path(cr);
}

Layout make_layout(cairo_t* cr, std::string_view text, double font_px, const char* family = nullptr) {
  Layout layout(pango_cairo_create_layout(cr));
  if (!layout) return layout;
  std::unique_ptr<PangoFontDescription, FontDeleter> font(pango_font_description_new());
  pango_font_description_set_family(font.get(), family != nullptr ? family : kAnnotationFamilies);
  pango_font_description_set_weight(font.get(), PANGO_WEIGHT_BOLD);
  // An absolute size is in device units, so font_px means pixels whatever the font map's
  // resolution.
  pango_font_description_set_absolute_size(font.get(), font_px * kPango);
  pango_layout_set_font_description(layout.get(), font.get());
  // Hinted metrics would snap line boxes to whole pixels and move the centring.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout.get()), options);
  cairo_font_options_destroy(options);
  // The layout may hold results computed with the old font options, so it has to be told that its
  // context changed.
  pango_layout_context_changed(layout.get());
  // The length is passed because a string_view need not end in a null byte.
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  return layout;
}

class CairoPainter final : public image::Painter {
 public:
  CairoPainter(Surface surface, Context cr) : surface_(std::move(surface)), cr_(std::move(cr)) {}
  ~CairoPainter() override { flush(); }

  void save() override { cairo_save(cr()); }
  void restore() override { cairo_restore(cr()); }
  // Cairo intersects this with the clip already in force, so a clip can only shrink; restore() to
  // an earlier save() is the way to widen it again. Negative sizes become an empty clip, which
  // hides all drawing.
  void clip(const RectF& r) override {
    cairo_rectangle(cr(), r.x, r.y, std::max(0.0, r.width), std::max(0.0, r.height));
    cairo_clip(cr());
  }

  void fill_rect(const RectF& r, const Rgba& c) override {
    set_colour(cr(), c);
    cairo_rectangle(cr(), r.x, r.y, r.width, r.height);
    cairo_fill(cr());
  }

  void fill_rounded_rect(const RectF& r, double radius, const Rgba& c) override {
    // The radius is held to half the shorter side so that the corner arcs cannot overlap: a 40 x
    // 20 rectangle asked for a radius of 15 gets 10. A negative radius becomes 0, giving square
    // corners.
    radius = std::max(0.0, std::min({radius, r.width / 2, r.height / 2}));
    const double pi = std::numbers::pi;
    cairo_new_sub_path(cr());
    cairo_arc(cr(), r.x + r.width - radius, r.y + radius, radius, -pi / 2, 0);
    cairo_arc(cr(), r.x + r.width - radius, r.y + r.height - radius, radius, 0, pi / 2);
    cairo_arc(cr(), r.x + radius, r.y + r.height - radius, radius, pi / 2, pi);
    cairo_arc(cr(), r.x + radius, r.y + radius, radius, pi, 3 * pi / 2);
    cairo_close_path(cr());
    set_colour(cr(), c);
    cairo_fill(cr());
  }

  // The line is centred on the rectangle's edge, so a width of 4 reaches 2 outside it and 2
  // inside. The miter join keeps the corners square.
  void stroke_rect(const RectF& r, const Rgba& c, double width) override {
    set_colour(cr(), c);
    cairo_set_line_width(cr(), width);
    cairo_set_line_join(cr(), CAIRO_LINE_JOIN_MITER);
    cairo_rectangle(cr(), r.x, r.y, r.width, r.height);
    cairo_stroke(cr());
  }

  void fill_ellipse(const RectF& box, const Rgba& c) override {
    ellipse_path(cr(), box);
    set_colour(cr(), c);
    cairo_fill(cr());
  }

  void stroke_ellipse(const RectF& box, const Rgba& c, double width) override {
    ellipse_path(cr(), box);
    set_colour(cr(), c);
    cairo_set_line_width(cr(), width);
    cairo_stroke(cr());
  }

  void clear_ellipse(const RectF& box) override {
    cairo_save(cr());
    // CLEAR makes the covered pixels fully transparent whatever the source colour is. The
    // surrounding save and restore keep the operator from erasing with later calls.
    cairo_set_operator(cr(), CAIRO_OPERATOR_CLEAR);
    ellipse_path(cr(), box);
    cairo_fill(cr());
    cairo_restore(cr());
  }

  void stroke_line(const PointF& from, const PointF& to, const Rgba& c, double width, bool round_cap) override {
    cairo_save(cr());
    set_colour(cr(), c);
    cairo_set_line_width(cr(), width);
    cairo_set_line_cap(cr(), round_cap ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr(), from.x, from.y);
    cairo_line_to(cr(), to.x, to.y);
    cairo_stroke(cr());
    cairo_restore(cr());
  }

  void fill_polygon(std::span<const PointF> points, const Rgba& c) override {
    // With the winding rule, parts of an outline that overlap in the same direction stay filled;
    // the even-odd rule would leave holes there.
    cairo_set_fill_rule(cr(), CAIRO_FILL_RULE_WINDING);
    polygon_path(cr(), points);
    set_colour(cr(), c);
    cairo_fill(cr());
  }

  void fill_and_stroke_polygon(std::span<const PointF> points, const Rgba& fill, const Rgba& stroke, double width,
                               const std::optional<image::Shadow>& shadow) override {
    cairo_save(cr());
    cairo_set_fill_rule(cr(), CAIRO_FILL_RULE_WINDING);
    cairo_set_line_width(cr(), width);
    cairo_set_line_join(cr(), CAIRO_LINE_JOIN_ROUND);
    // The shadow goes down first so that the shape covers it.
    if (shadow) draw_shadow(points, width, *shadow);
    polygon_path(cr(), points);
    set_colour(cr(), fill);
    // The path is kept for the stroke, which is drawn second and so covers the outer half-width of
    // the fill along the edge.
    cairo_fill_preserve(cr());
    set_colour(cr(), stroke);
    cairo_stroke(cr());
    cairo_restore(cr());
  }

  void draw_text_block(const RectF& box, std::string_view text, const image::TextStyle& style,
                       double line_height) override {
    if (box.width <= 0 || box.height <= 0) return;
    Layout layout = make_layout(cr(), text, style.font_px, style.family);
    if (!layout) return;
    // Pango wraps at this width and centres each line within it, so the text is later placed at
    // the box's left edge rather than at its middle.
    pango_layout_set_width(layout.get(), static_cast<int>(std::floor(box.width * kPango)));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
    std::unique_ptr<PangoAttrList, AttrListDeleter> attrs(pango_attr_list_new());
    pango_attr_list_insert(attrs.get(), pango_attr_line_height_new_absolute(static_cast<int>(line_height * kPango)));
    pango_layout_set_attributes(layout.get(), attrs.get());

    // The block runs from the first line's ascent to the last line's descent,
    // not over the leading around them, so short texts sit where the eye
    // expects the middle.
    const int count = pango_layout_get_line_count(layout.get());
    if (count == 0) return;
    PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
    double top = 0, bottom = 0;
    int index = 0;
    do {
      PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
      PangoRectangle line_ink, line_logical;
      pango_layout_line_get_extents(line, &line_ink, &line_logical);
      const double baseline = pango_layout_iter_get_baseline(iter) / kPango;
      // Line extents are measured from the baseline with y growing downwards, so y is negative
      // above it. A y of -9216 and a height of 12288 give an ascent of 9 and a descent of 3.
      const double ascent = -line_logical.y / kPango;
      const double descent = (line_logical.y + line_logical.height) / kPango;
      if (index == 0) top = baseline - ascent;
      // With a single line both conditions hold, and that line sets top as well as bottom.
      if (index == count - 1) bottom = baseline + descent;
      ++index;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);

    cairo_save(cr());
    // Text taller than the box is cut off at its edges; the save just before keeps this clip from
    // outliving the call.
    clip(box);
    // Moves the middle of the block onto the middle of the box. For a box at y 100 of height 60
    // and a block from 2 to 22, the shift is 130 - 12 = 118, so the text spans 120 to 140.
    const double shift = box.y + box.height / 2 - (top + bottom) / 2;
    cairo_move_to(cr(), box.x, shift);
    set_colour(cr(), style.color);
    pango_cairo_show_layout(cr(), layout.get());
    cairo_restore(cr());
  }

  void draw_line_centred(const PointF& centre, std::string_view text, const image::TextStyle& style) override {
    Layout layout = make_layout(cr(), text, style.font_px, style.family);
    if (!layout) return;
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    cairo_save(cr());
    // Centres the whole logical box, unlike draw_text_block, and does not clip. The logical origin
    // is subtracted because it need not be 0. For a width of 50 and an origin of 0, a centre x of
    // 100 starts the text at 75.
    cairo_move_to(cr(), centre.x - logical.width / kPango / 2 - logical.x / kPango,
                  centre.y - logical.height / kPango / 2 - logical.y / kPango);
    set_colour(cr(), style.color);
    pango_cairo_show_layout(cr(), layout.get());
    cairo_restore(cr());
  }

  void flush() override { cairo_surface_flush(surface_.get()); }

 private:
  cairo_t* cr() { return cr_.get(); }

  // The shape's coverage goes into a small alpha plane with room for the blur,
  // is blurred there and laid under the shape as a mask of the shadow colour.
  void draw_shadow(std::span<const PointF> points, double line_width, const image::Shadow& shadow) {
    if (points.empty()) return;
    double x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    for (const auto& p : points) {
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    const double sigma = std::max(0.0, shadow.blur / 2);
    // The mask needs room for half the outline, the spread of the blur and a pixel to spare. A
    // blur of 8 gives a sigma of 4, and with a line width of 2 the margin is 1 + 12 + 1 = 14.
    const double margin = std::ceil(line_width / 2 + 3 * sigma + 1);
    // Whole-number origins keep the mask's pixels in step with the canvas grid, as long as the
    // shadow offset is whole too.
    const double left = std::floor(x0 - margin), top = std::floor(y0 - margin);
    const int width = static_cast<int>(std::ceil(x1 + margin) - left);
    const int height = static_cast<int>(std::ceil(y1 + margin) - top);
    // Giving up here loses just the shadow; the caller still draws the shape.
    if (width <= 0 || height <= 0 || width > image::kMaxSide || height > image::kMaxSide) return;
    Surface mask(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
    if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS) return;
    {
      Context m(cairo_create(mask.get()));
      // Shifts the polygon from canvas coordinates to the mask's, whose origin is at left, top.
      cairo_translate(m.get(), -left, -top);
      cairo_set_fill_rule(m.get(), CAIRO_FILL_RULE_WINDING);
      cairo_set_line_width(m.get(), line_width);
      cairo_set_line_join(m.get(), CAIRO_LINE_JOIN_ROUND);
      polygon_path(m.get(), points);
      cairo_fill_preserve(m.get());
      cairo_stroke(m.get());
    }
    // The blur works on the raw bytes behind Cairo's back, so pending drawing has to be flushed
    // before it, and the surface marked dirty after it, for Cairo to notice the change.
    cairo_surface_flush(mask.get());
    const int stride = cairo_image_surface_get_stride(mask.get());
    image::blur_plane({cairo_image_surface_get_data(mask.get()), std::size_t(stride) * std::size_t(height)}, width,
                      height, stride, sigma);
    cairo_surface_mark_dirty(mask.get());
    set_colour(cr(), shadow.color);
    // The offset is applied just here, when the finished mask is placed, so it needs no extra room
    // in the mask.
    cairo_mask_surface(cr(), mask.get(), left + shadow.offset.x, top + shadow.offset.y);
  }

  Surface surface_;
  Context cr_;
};

// Measuring needs a Cairo context but no pixels; each thread keeps one over a
// tiny surface of its own.
cairo_t* measuring_context() {
  thread_local Surface surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
  thread_local Context cr(cairo_create(surface.get()));
  return cr.get();
}

}  // namespace
}  // namespace velmora::native::linux_platform

namespace velmora::native::image {

// Returns null when Cairo cannot wrap the image, for example because it rejects the size or the
// stride.
std::unique_ptr<Painter> open_painter(Image& image) {
  using namespace linux_platform;
  Surface surface(cairo_image_surface_create_for_data(image.data(), CAIRO_FORMAT_ARGB32, image.width(),
                                                      image.height(), image.stride()));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  Context cr(cairo_create(surface.get()));
  // cairo_create does not return null on failure but a context in an error state, so the status is
  // what has to be tested.
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return std::make_unique<CairoPainter>(std::move(surface), std::move(cr));
}

TextExtent measure_line(std::string_view text, double font_px, const char* family) {
  using namespace linux_platform;
  Layout layout = make_layout(measuring_context(), text, font_px, family);
  if (!layout) return {};
  PangoRectangle logical;
  // The logical extents include side bearings and the font's line height, so the result is the
  // space the line takes, not the bounds of its ink.
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  return {logical.width / kPango, logical.height / kPango};
}

}  // namespace velmora::native::image
