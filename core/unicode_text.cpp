/*
 * Measures and trims UTF-8 text by walking it one scalar value at a time. The walks share one
 * strict decoder, whose length result moves the position forward and whose 0 marks an ill-formed
 * sequence. Counting then gives no number, and trimming stops there and keeps the bytes. The blank
 * and outer white space tests are read off the trimmed view, so they follow the same rules.
 */
#include "core/unicode_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace velmora::core::unicode_text {
namespace {

// Decodes the scalar value at `pos`: its length in bytes, or 0 for an
// ill-formed sequence.
std::size_t decode(std::string_view text, std::size_t pos, char32_t& out) {
  const auto lead = static_cast<std::uint8_t>(text[pos]);
  std::size_t length = 0;
  char32_t value = 0;
  // The smallest value that needs this many bytes. C0 AF decodes to 0x2F, which is below 0x80, so
  // it is refused as overlong.
  char32_t minimum = 0;
  if (lead < 0x80) {
    out = lead;
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // Callers pass a position inside the text, so the subtraction cannot wrap. The check must come
  // before the loop, which reads the following bytes without looking at the end.
  if (length > text.size() - pos) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  out = value;
  return length;
}

struct Range {
  char32_t first;
  char32_t last;
};

constexpr std::array<Range, 10> kWhiteSpace{{
    {0x0009, 0x000D},
    {0x0020, 0x0020},
    {0x0085, 0x0085},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

}  // namespace

std::optional<std::size_t> scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) {
    char32_t c = 0;
    const std::size_t length = decode(text, pos, c);
    if (length == 0) return std::nullopt;
    pos += length;
  }
  return count;
}

bool is_valid_utf8(std::string_view text) { return scalar_count(text).has_value(); }

bool is_white_space(char32_t c) {
  return std::any_of(kWhiteSpace.begin(), kWhiteSpace.end(),
                     [c](const Range& r) { return c >= r.first && c <= r.last; });
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c = 0;
    const std::size_t length = decode(text, begin, c);
    if (length == 0 || !is_white_space(c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  // If the text was all white space, begin already equals end and the result is an empty view.
  while (end > begin) {
    // Back to the lead byte of the last scalar value (at most three steps).
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    char32_t c = 0;
    const std::size_t length = decode(text, start, c);
    // The sequence must fill the bytes from start to end exactly. In "a", space, 0x80 the step
    // back lands on the space, whose length 1 is not 2, so both bytes are kept.
    if (length != end - start || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

bool has_outer_white_space(std::string_view text) { return trim_white_space(text).size() != text.size(); }

bool has_control_character(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = 0;
    const std::size_t length = decode(text, pos, c);
    if (length == 0) return false;
    // Tests the decoded value, not single bytes: C2 85 is the control U+0085, while the 0x80
    // inside E2 80 AF is only a continuation byte.
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
    pos += length;
  }
  return false;
}

}  // namespace velmora::core::unicode_text
