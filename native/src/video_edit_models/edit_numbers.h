#pragma once
// Whole-number conversions of the edit export. Every rounding goes to the
// nearest integer with halves away from zero; a value that does not fit a signed
// 64-bit integer has no conversion (casting it would be undefined).

#include <cmath>
#include <cstdint>
#include <optional>

namespace velmora::native::video_edit_models {

// 2^63, the first double that no signed 64-bit integer holds.
inline constexpr double kInt64Limit = 9223372036854775808.0;

inline std::optional<std::int64_t> whole_int64(double whole) {
  if (!(whole >= -kInt64Limit && whole < kInt64Limit)) return std::nullopt;  // also NaN
  return static_cast<std::int64_t>(whole);
}

inline std::optional<std::int64_t> rounded_int64(double x) { return whole_int64(std::round(x)); }

// A clip's or an interval's length on the output timeline at `rate`.
inline std::optional<std::int64_t> output_length(std::int64_t source_length, double rate) {
  return rounded_int64(static_cast<double>(source_length) / rate);
}

}  // namespace velmora::native::video_edit_models
