#pragma once
// Version 4 UUIDs in canonical text form (8-4-4-4-12 lowercase hexadecimal).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::core {

class Uuid {
 public:
  // A fresh random version 4 UUID from the kernel's random source.
  static Uuid v4();
  // Parses the canonical 36-character form (hex digits in either case). Any
  // other shape (braces, no hyphens, URN prefix) is refused.
  static std::optional<Uuid> parse(std::string_view text);
  // Also takes the other three usual forms: 32 hex digits without hyphens, the
  // hyphenated form in braces, and "urn:uuid:" before the hyphenated form.
  static std::optional<Uuid> parse_any(std::string_view text);

  std::string to_string() const;  // lowercase canonical form
  int version() const { return bytes_[6] >> 4; }
  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

  bool operator==(const Uuid&) const = default;
  auto operator<=>(const Uuid&) const = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace velmora::core
