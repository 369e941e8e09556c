/*
 * Checks a file name pattern in three passes: its length, the characters and dots that could form
 * a path, then the braces.
 */
#include "settings/file_name_pattern.h"

#include <array>

#include "core/unicode_text.h"

namespace velmora::settings {

namespace {

constexpr std::size_t kMaxPatternCharacters = 240;
constexpr std::array<std::string_view, 7> kTokens{"yyyy", "MM", "dd", "HH", "mm", "ss", "counter"};

bool is_token(std::string_view text) {
  for (std::string_view token : kTokens) {
    if (text == token) return true;
  }
  return false;
}

}  // namespace

bool is_valid_file_name_pattern(std::string_view pattern) {
  const auto characters = core::unicode_text::scalar_count(pattern);
  if (!characters || *characters == 0 || *characters > kMaxPatternCharacters) return false;
  // The explicit length 4 keeps the NUL in the set; without it the view would end before it.
  if (pattern.find_first_of(std::string_view("/:\\\0", 4)) != std::string_view::npos) return false;
  if (pattern == "." || pattern.find("..") != std::string_view::npos) return false;
  for (std::size_t pos = 0; pos < pattern.size(); ++pos) {
    if (pattern[pos] == '}') return false;
    if (pattern[pos] != '{') continue;
    const std::size_t close = pattern.find('}', pos + 1);
    if (close == std::string_view::npos || !is_token(pattern.substr(pos + 1, close - pos - 1))) return false;
    // Continues after the token, so a "}" met by the loop is unmatched: "{yyyy}-{counter}" passes,
    // "a}" fails.
    pos = close;
  }
  return true;
}

}  // namespace velmora::settings
