/*
 * Turns colour texts into painter colours and a gradient angle into two end points. cg_color drops
 * the first character and has parse_hex read the rest; the number of characters left, not the
 * value read, decides whether alpha is taken from the text. A rest that does not parse becomes the
 * number 0, so drawing goes on with black instead of failing.
 */
#include "video_edit/video_effect_color.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

namespace velmora::native::video_edit {
namespace {

// Skips UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts once.
std::size_t scalar_count(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

double byte_at(std::uint64_t n, int shift) { return static_cast<double>((n >> shift) & 0xFF) / 255.0; }

}  // namespace

std::optional<std::uint64_t> parse_hex(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    // A bit set in the top four would be shifted out. Leading zeros never set one, so they may
    // exceed sixteen digits.
    if (n >> 60) return std::nullopt;
    n = (n << 4) | std::uint64_t(digit);
  }
  return n;
}

std::string_view after_first_character(std::string_view text) {
  if (text.empty()) return text;
  std::size_t n = 1;
  while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
  return text.substr(n);
}

image::Rgba cg_color(std::string_view text) {
  const std::string_view rest = after_first_character(text);
  const std::uint64_t n = parse_hex(rest).value_or(0);
  if (scalar_count(rest) == 8) return {byte_at(n, 24), byte_at(n, 16), byte_at(n, 8), byte_at(n, 0)};
  return {byte_at(n, 16), byte_at(n, 8), byte_at(n, 0), 1.0};
}

std::pair<image::PointF, image::PointF> gradient_endpoints(double angle_degrees, const image::RectF& extent) {
  const double theta = angle_degrees * std::numbers::pi / 180;
  const double s = std::sin(theta), c = std::cos(theta);
  // A 200 by 100 extent at 90° gives length 200, from the left edge to the right.
  const double length = std::abs(extent.width * s) + std::abs(extent.height * c);
  const double cx = extent.x + extent.width / 2, cy = extent.y + extent.height / 2;
  return {{cx - s * length / 2, cy - c * length / 2}, {cx + s * length / 2, cy + c * length / 2}};
}

}  // namespace velmora::native::video_edit
