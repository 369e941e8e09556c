#pragma once
// A rational media time: a 64-bit tick count over a 32-bit timescale, with the
// non-numeric states a time can be in. Arithmetic on a non-numeric time gives
// an invalid time, so a missing stamp cannot turn into a plausible number.

#include <compare>
#include <cstdint>
#include <optional>

namespace velmora::native::recording {

struct MediaTime {
  enum class Kind : std::uint8_t { invalid, numeric, positive_infinity, negative_infinity, indefinite };

  std::int64_t value = 0;
  std::int32_t timescale = 0;
  Kind kind = Kind::invalid;

  static constexpr MediaTime make(std::int64_t value, std::int32_t timescale) {
    if (timescale <= 0) return MediaTime{};
    return MediaTime{value, timescale, Kind::numeric};
  }
  static constexpr MediaTime zero() { return make(0, 1); }
  static constexpr MediaTime invalid() { return MediaTime{}; }
  static constexpr MediaTime indefinite() { return MediaTime{0, 0, Kind::indefinite}; }
  static constexpr MediaTime positive_infinity() { return MediaTime{0, 0, Kind::positive_infinity}; }
  static constexpr MediaTime negative_infinity() { return MediaTime{0, 0, Kind::negative_infinity}; }
  // seconds × timescale, rounded half away from zero; invalid when it does not fit.
  static MediaTime from_seconds(double seconds, std::int32_t timescale);
  static MediaTime from_nanoseconds(std::uint64_t nanoseconds);

  constexpr bool is_numeric() const { return kind == Kind::numeric; }
  double seconds() const;

  // To `timescale`, rounding half away from zero. Invalid when this time is not
  // numeric or the result does not fit in 64 bits.
  MediaTime convert_scale(std::int32_t timescale) const;
};

// Exact sums and differences, in the larger of the two timescales when one
// divides the other, else in their product (clamped to 32 bits by rounding).
MediaTime operator+(const MediaTime& a, const MediaTime& b);
MediaTime operator-(const MediaTime& a, const MediaTime& b);

// Total order of the numeric and infinite times: −∞ < numbers < +∞; invalid and
// indefinite times are unordered against everything, themselves included.
std::partial_ordering operator<=>(const MediaTime& a, const MediaTime& b);
bool operator==(const MediaTime& a, const MediaTime& b);

MediaTime maximum(const MediaTime& a, const MediaTime& b);

}  // namespace velmora::native::recording
