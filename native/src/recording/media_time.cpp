/*
 * Does exact arithmetic and comparison on rational times by working in 128 bits and returning to
 * 64 bits at the end. Sums first settle the non-numeric cases, then bring both operands to a
 * common timescale; a result that does not fit becomes an invalid time instead of wrapping.
 * Comparison needs no common timescale, since it cross-multiplies.
 */
#include "recording/media_time.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace velmora::native::recording {
namespace {

using Wide = __int128;
using Kind = MediaTime::Kind;

constexpr Wide kMax = std::numeric_limits<std::int64_t>::max();
constexpr Wide kMin = std::numeric_limits<std::int64_t>::min();

// numerator / denominator with halves away from zero; denominator > 0.
Wide divide_rounded(Wide numerator, Wide denominator) {
  // Division truncates toward zero and the remainder takes the numerator's sign, so the half test
  // uses its magnitude: 5 / 2 gives 2 remainder 1 and becomes 3, and -5 / 2 becomes -3.
  const Wide quotient = numerator / denominator;
  const Wide remainder = numerator % denominator;
  const Wide twice = remainder < 0 ? -2 * remainder : 2 * remainder;
  if (twice >= denominator) return numerator < 0 ? quotient - 1 : quotient + 1;
  return quotient;
}

MediaTime narrow(Wide value, std::int32_t timescale) {
  if (value > kMax || value < kMin) return MediaTime::invalid();
  return MediaTime::make(static_cast<std::int64_t>(value), timescale);
}

std::int32_t common_timescale(std::int32_t a, std::int32_t b) {
  // Two positive 32-bit values cannot overflow a 64-bit multiple. 30 and 1000 give 3000; 48000 and
  // 1000000000 would need 3000000000, which exceeds 32 bits, so the larger scale is used and the
  // other operand is rounded to it.
  const Wide lcm = std::lcm(static_cast<std::int64_t>(a), static_cast<std::int64_t>(b));
  if (lcm <= std::numeric_limits<std::int32_t>::max()) return static_cast<std::int32_t>(lcm);
  return std::max(a, b);
}

// The non-numeric result of a + sign·b, when either is not a number.
std::optional<MediaTime> special_sum(const MediaTime& a, const MediaTime& b, int sign) {
  // The order of the tests sets the precedence: invalid beats indefinite, and indefinite beats
  // infinity.
  if (a.kind == Kind::invalid || b.kind == Kind::invalid) return MediaTime::invalid();
  if (a.is_numeric() && b.is_numeric()) return std::nullopt;
  if (a.kind == Kind::indefinite || b.kind == Kind::indefinite) return MediaTime::indefinite();
  auto flipped = [sign](Kind k) {
    if (sign > 0) return k;
    return k == Kind::positive_infinity ? Kind::negative_infinity : Kind::positive_infinity;
  };
  const Kind bk = b.is_numeric() ? Kind::numeric : flipped(b.kind);
  // Opposite infinities have no sum. With sign -1, +∞ - +∞ is therefore invalid, while +∞ - -∞
  // stays +∞.
  if (!a.is_numeric() && bk != Kind::numeric && a.kind != bk) return MediaTime::invalid();
  const Kind result = a.is_numeric() ? bk : a.kind;
  return MediaTime{0, 0, result};
}

MediaTime sum(const MediaTime& a, const MediaTime& b, int sign) {
  if (auto special = special_sum(a, b, sign)) return *special;
  const std::int32_t scale = common_timescale(a.timescale, b.timescale);
  const MediaTime x = a.convert_scale(scale);
  const MediaTime y = b.convert_scale(scale);
  if (!x.is_numeric() || !y.is_numeric()) return MediaTime::invalid();
  return narrow(static_cast<Wide>(x.value) + sign * static_cast<Wide>(y.value), scale);
}

int rank(Kind k) {
  switch (k) {
    case Kind::negative_infinity: return -1;
    case Kind::positive_infinity: return 1;
    default: return 0;
  }
}

}  // namespace

MediaTime MediaTime::from_seconds(double seconds, std::int32_t timescale) {
  if (timescale <= 0 || !std::isfinite(seconds)) return invalid();
  const double ticks = std::round(seconds * timescale);  // std::round: halves away from zero
  // The bound lies just inside the 64-bit limit of about 9.223e18, because casting a double
  // outside the range is undefined.
  if (ticks >= 9.2e18 || ticks <= -9.2e18) return invalid();
  return make(static_cast<std::int64_t>(ticks), timescale);
}

MediaTime MediaTime::from_nanoseconds(std::uint64_t nanoseconds) {
  if (nanoseconds > static_cast<std::uint64_t>(kMax)) return invalid();
  return make(static_cast<std::int64_t>(nanoseconds), 1'000'000'000);
}

double MediaTime::seconds() const {
  if (is_numeric()) return static_cast<double>(value) / timescale;
  if (kind == Kind::positive_infinity) return std::numeric_limits<double>::infinity();
  if (kind == Kind::negative_infinity) return -std::numeric_limits<double>::infinity();
  return std::numeric_limits<double>::quiet_NaN();
}

MediaTime MediaTime::convert_scale(std::int32_t target) const {
  if (!is_numeric() || target <= 0) return invalid();
  if (target == timescale) return *this;
  return narrow(divide_rounded(static_cast<Wide>(value) * target, timescale), target);
}

MediaTime operator+(const MediaTime& a, const MediaTime& b) { return sum(a, b, 1); }
MediaTime operator-(const MediaTime& a, const MediaTime& b) { return sum(a, b, -1); }

std::partial_ordering operator<=>(const MediaTime& a, const MediaTime& b) {
  const auto unordered = [](const MediaTime& t) { return t.kind == Kind::invalid || t.kind == Kind::indefinite; };
  if (unordered(a) || unordered(b)) return std::partial_ordering::unordered;
  if (!a.is_numeric() || !b.is_numeric()) return rank(a.kind) <=> rank(b.kind);
  // Multiplying across keeps the order because numeric timescales are positive: 1/2 against
  // 500/1000 compares 1000 with 1000, so they are equal though their fields differ.
  return static_cast<Wide>(a.value) * b.timescale <=> static_cast<Wide>(b.value) * a.timescale;
}

// An invalid or indefinite time is not equal even to itself; test the kind instead.
bool operator==(const MediaTime& a, const MediaTime& b) { return (a <=> b) == 0; }

MediaTime maximum(const MediaTime& a, const MediaTime& b) {
  const auto order = a <=> b;
  if (order == std::partial_ordering::unordered) return MediaTime::invalid();
  // On a tie a is returned, with its own timescale.
  return order < 0 ? b : a;
}

}  // namespace velmora::native::recording
