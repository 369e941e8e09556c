#pragma once
// Colour texts of an edit project, and the end points of a CSS gradient angle.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "image/painter.h"

namespace velmora::native::video_edit {

// The first character (the "#") is dropped and the rest read as one hexadecimal
// number, 0 when it does not read. Eight characters left give red, green, blue
// and alpha; any other length gives red, green and blue from the low 24 bits,
// opaque. Short forms and colour names are not recognised: "#F00" is nearly
// black and "red" reads "ed" as blue. Never fails.
image::Rgba cg_color(std::string_view text);

// An optional "+" and one or more hexadecimal digits that fit 64 bits.
std::optional<std::uint64_t> parse_hex(std::string_view digits);

// The text after its first character (one Unicode scalar).
std::string_view after_first_character(std::string_view text);

// The gradient line of a CSS linear-gradient angle across `extent`, in a space
// whose y grows upward (0° runs from the bottom edge to the top, 90° from left
// to right); the corners farthest along the line get the end colours exactly.
// Callers drawing top-down flip the result once.
std::pair<image::PointF, image::PointF> gradient_endpoints(double angle_degrees, const image::RectF& extent);

}  // namespace velmora::native::video_edit
