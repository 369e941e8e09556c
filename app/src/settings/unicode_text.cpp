/*
 * Decodes UTF-8 one scalar value at a time, and builds counting, validation and trimming on that
 * one decoder. A decoded length of 0 marks ill-formed bytes: counting then gives up with nullopt,
 * while trimming stops there and keeps them.
 */
#include "settings/unicode_text.h"

#include <cstdint>

namespace velmora::settings {

namespace {

// Decodes one scalar value at `pos`; returns its length in bytes, or 0 for an
// ill-formed sequence (overlong forms, surrogates and values above U+10FFFF).
std::size_t decode(std::string_view text, std::size_t pos, char32_t& out) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    out = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    // The lead byte gives the length, the top bits of the value and the smallest value that needs
    // this length. For C3 A9 that is 2, 0x03 and 0x80; the loop below then makes (0x03 << 6) |
    // 0x29 = 0xE9.
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, which would otherwise read past the end of a cut-off sequence.
  if (pos + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  // The minimum catches overlong forms: C0 80 decodes to 0, which is below 0x80.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  out = value;
  return length;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::optional<std::size_t> scalar_count(std::string_view text) {
  std::size_t count = 0;
  // The count rises only after a whole value has been decoded. Empty text gives 0, not nullopt,
  // and so is valid.
  for (std::size_t pos = 0; pos < text.size(); ++count) {
    char32_t c = 0;
    const std::size_t length = decode(text, pos, c);
    if (length == 0) return std::nullopt;
    pos += length;
  }
  return count;
}

bool is_valid_utf8(std::string_view text) { return scalar_count(text).has_value(); }

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c = 0;
    const std::size_t length = decode(text, begin, c);
    if (length == 0 || !is_white_space(c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last scalar value.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    char32_t c = 0;
    const std::size_t length = decode(text, start, c);
    // The value must fill exactly the bytes up to `end`. With "a" followed by a stray 0x80,
    // `start` steps back to the "a", whose length 1 is not 2, so trimming stops.
    if (length != end - start || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace velmora::settings
