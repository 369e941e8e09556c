/*
 * Measures and trims UTF-8 text by Unicode scalar value. Counting, trimming and the
 * control-character search all step through the text with next_scalar, which moves its index only
 * past a well-formed sequence. Trimming also walks back from the end with previous_start, and
 * blankness is judged by what trimming leaves.
 */
#include "history/unicode_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace velmora::history::unicode_text {

namespace {

// Decodes the scalar value at `i` and advances `i`; none for malformed UTF-8
// (overlong forms, surrogates and values past U+10FFFF included).
std::optional<char32_t> next_scalar(std::string_view s, std::size_t& i) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  // n is the number of continuation bytes, each adding six bits to cp. For E2 82 AC, n is 2 and cp
  // goes from 0x02 to 0x82 to 0x20AC, the euro sign.
  std::size_t n = 0;
  char32_t cp = 0;
  if ((c & 0xE0) == 0xC0) {
    n = 1;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 2;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 3;
    cp = c & 0x07;
  } else {
    return std::nullopt;
  }
  // i + n is the index of the sequence's last byte, so a sequence cut off by the end of the text
  // is refused before it is read.
  if (i + n >= s.size()) return std::nullopt;
  for (std::size_t k = 1; k <= n; ++k) {
    auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Refuses values that a shorter form could hold: C0 80 decodes to 0, which belongs in one byte.
  if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000)) return std::nullopt;
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return std::nullopt;
  i += n + 1;
  return cp;
}

// Start of the last scalar value before `end` (input known to be UTF-8).
std::size_t previous_start(std::string_view s, std::size_t end) {
  // Needs end above 0, or the subtraction wraps around; the trimming loop ensures it by running
  // only while end > begin.
  std::size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

// Both ends belong to the range.
struct Range {
  char32_t first;
  char32_t last;
};

// The White_Space property of Unicode 15 (PropList.txt).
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

bool is_valid_utf8(std::string_view text) { return scalar_count(text).has_value(); }

std::optional<std::size_t> scalar_count(std::string_view text) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!next_scalar(text, i)) return std::nullopt;
    ++count;
  }
  return count;
}

bool is_white_space(char32_t c) {
  return std::any_of(kWhiteSpace.begin(), kWhiteSpace.end(),
                     [c](const Range& r) { return c >= r.first && c <= r.last; });
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    auto c = next_scalar(text, next);
    if (!c || !is_white_space(*c)) break;
    begin = next;
  }
  std::size_t end = text.size();
  // For text that is all white space, begin has already reached the end, so this loop is skipped
  // and the result is empty.
  while (end > begin) {
    std::size_t start = previous_start(text, end);
    std::size_t probe = start;
    auto c = next_scalar(text, probe);
    if (!c || !is_white_space(*c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

bool has_control_character(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = next_scalar(text, i);
    if (!c) return false;
    if (*c <= 0x1F || (*c >= 0x7F && *c <= 0x9F)) return true;
  }
  return false;
}

}  // namespace velmora::history::unicode_text
