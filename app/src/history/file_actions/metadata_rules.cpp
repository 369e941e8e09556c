/*
 * Checks tags and comments against their limits and handles the text forms other desktops store.
 * Validation decodes UTF-8 into scalar values first, so lengths and forbidden characters are
 * judged per character and not per byte. Tag entries are matched by the name before the line feed,
 * which lets a rewritten list keep suffixes it already had.
 */
#include "history/file_actions/metadata_rules.h"

#include <algorithm>
#include <cstdint>

namespace velmora::history::file_actions {

namespace {

// Decodes `text` into scalar values; none for malformed, overlong or surrogate
// sequences.
std::optional<std::vector<char32_t>> decode(std::string_view text) {
  // There is at most one scalar per byte, so this reservation is always enough.
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      // `minimum` is the smallest value that needs this many bytes. C3 A9 gives (3 << 6) | 0x29 =
      // 0xE9 and passes; C0 AF gives 0x2F, below 0x80, and is refused as overlong.
      extra = 1, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
      return std::nullopt;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      // The text ends in the middle of a sequence.
      if (i + k >= text.size()) return std::nullopt;
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    out.push_back(value);
    i += extra + 1;
  }
  return out;
}

bool is_c1_or_delete(char32_t c) { return c >= 0x7F && c <= 0x9F; }

// The Unicode White_Space characters a tag may contain (controls are refused
// before this is asked).
bool is_white_space(char32_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000 || (c >= 0x09 && c <= 0x0D) || c == 0x85;
}

bool tag_is_valid(std::string_view tag) {
  auto chars = decode(tag);
  // The limit counts scalar values, so 64 two-byte letters still fit although they take 128 bytes.
  if (!chars || chars->empty() || chars->size() > kMaxTagLength) return false;
  for (char32_t c : *chars) {
    if (c < 0x20 || is_c1_or_delete(c)) return false;
  }
  // White space is allowed inside a tag, but a tag made of nothing else is refused.
  return !std::all_of(chars->begin(), chars->end(), is_white_space);
}

bool comment_is_valid(std::string_view comment) {
  auto chars = decode(comment);
  if (!chars || chars->size() > kMaxCommentLength) return false;
  // An empty comment is valid. Tab and line feed are the only control characters let through, so a
  // carriage return fails here.
  return std::none_of(chars->begin(), chars->end(), [](char32_t c) {
    return (c < 0x20 && c != '\t' && c != '\n') || is_c1_or_delete(c);
  });
}

}  // namespace

std::optional<std::size_t> scalar_count(std::string_view text) {
  auto chars = decode(text);
  if (!chars) return std::nullopt;
  return chars->size();
}

bool metadata_is_valid(const velmora::commands::FinderMetadata& metadata) {
  if (metadata.schema_version != 1 || metadata.tags.size() > kMaxTags) return false;
  if (!std::all_of(metadata.tags.begin(), metadata.tags.end(), tag_is_valid)) return false;
  return comment_is_valid(metadata.comment);
}

// Without a line feed, find returns npos and the whole entry is the name. The result is a view
// into `entry` and lives no longer than its text.
std::string_view tag_name_of(std::string_view entry) { return entry.substr(0, entry.find('\n')); }

std::vector<std::string> merge_tag_entries(const std::vector<std::string>& tags,
                                           const std::vector<std::string>& earlier_entries) {
  std::vector<std::string> entries;
  entries.reserve(tags.size());
  for (const auto& tag : tags) {
    // Names are compared byte for byte. With earlier entries "Red\n6" and "Blue\n4", a request for
    // "Red" and "New" gives "Red\n6" and "New"; "Blue\n4" is dropped because it was not requested.
    auto kept = std::find_if(earlier_entries.begin(), earlier_entries.end(),
                             [&](const std::string& entry) { return tag_name_of(entry) == tag; });
    entries.push_back(kept != earlier_entries.end() ? *kept : tag);
  }
  return entries;
}

std::string normalize_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    // Skips the line feed of a CRLF pair, which would otherwise count twice: "a\r\nb\rc" becomes
    // "a\nb\nc".
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

}  // namespace velmora::history::file_actions
