#pragma once
// Vector drawing into an Image. Coordinates are pixels with the origin at the
// top-left and y downward, the image's own space; geometry kept bottom-up by a
// caller is flipped once, where it enters, never here. Colours are straight
// (not premultiplied) RGBA in 0..1.
//
// The one implementation is linux/cairo_painter (Cairo and Pango); open_painter
// is defined there. A painter draws only into its image, so painters on
// different images may run on different threads at once.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "image/image.h"

namespace velmora::native::image {

struct Rgba {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 0;

  Rgba with_alpha(double alpha) const { return {r, g, b, alpha}; }
  bool operator==(const Rgba&) const = default;
};

struct PointF {
  double x = 0;
  double y = 0;
  bool operator==(const PointF&) const = default;
};

struct RectF {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const RectF&) const = default;
};

// A soft shadow under a shape: the shape's coverage, blurred, offset and filled
// with the colour.
struct Shadow {
  PointF offset;
  double blur = 0;  // the blur's reach in pixels; about twice the Gaussian sigma
  Rgba color;
};

// The bold face every annotation uses (with its fallbacks for missing glyphs).
struct TextStyle {
  double font_px = 12;
  Rgba color;
  const char* family = nullptr;  // a fontconfig family list, bold; none: the annotation face
};

struct TextExtent {
  double width = 0;
  double height = 0;  // ascent + descent of the line
};

class Painter {
 public:
  virtual ~Painter() = default;

  // Drawing after clip() is limited to the rectangle until restore().
  virtual void save() = 0;
  virtual void restore() = 0;
  virtual void clip(const RectF& rect) = 0;

  virtual void fill_rect(const RectF& rect, const Rgba& color) = 0;
  virtual void fill_rounded_rect(const RectF& rect, double radius, const Rgba& color) = 0;
  // Strokes are centred on the outline.
  virtual void stroke_rect(const RectF& rect, const Rgba& color, double line_width) = 0;
  virtual void fill_ellipse(const RectF& box, const Rgba& color) = 0;
  virtual void stroke_ellipse(const RectF& box, const Rgba& color, double line_width) = 0;
  // Makes the ellipse inside the box transparent.
  virtual void clear_ellipse(const RectF& box) = 0;
  virtual void stroke_line(const PointF& from, const PointF& to, const Rgba& color, double line_width,
                           bool round_cap) = 0;
  // Nonzero winding.
  virtual void fill_polygon(std::span<const PointF> points, const Rgba& color) = 0;
  // Fill, then a stroke with round joins, as one shape under one shadow.
  virtual void fill_and_stroke_polygon(std::span<const PointF> points, const Rgba& fill, const Rgba& stroke,
                                       double line_width, const std::optional<Shadow>& shadow) = 0;

  // Word-wrapped text in `box`, each line centred and `line_height` pixels
  // high; the block of lines centred vertically in the box and cut at its
  // edges.
  virtual void draw_text_block(const RectF& box, std::string_view text, const TextStyle& style,
                               double line_height) = 0;
  // One unwrapped line whose typographic box is centred on `centre`.
  virtual void draw_line_centred(const PointF& centre, std::string_view text, const TextStyle& style) = 0;

  // Writes everything drawn into the image's bytes.
  virtual void flush() = 0;
};

// A painter over the image's pixels; none when the drawing library refuses the
// image.
std::unique_ptr<Painter> open_painter(Image& image);

// The typographic box of one unwrapped line in the annotation face.
TextExtent measure_line(std::string_view text, double font_px, const char* family = nullptr);

}  // namespace velmora::native::image
