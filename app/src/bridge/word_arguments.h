#pragma once
// Closed word sets that arrive as JSON strings ("up", "preserve", "heic", ...).
// A word type W provides `static constexpr std::array<std::string_view, N> kWords`
// and a `value` member indexing into them; any other text is refused while the
// arguments are decoded.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/parameters.h"

namespace velmora::bridge {

template <class W>
concept WordSet = requires { W::kWords; } && requires(W w) { w.value; };

template <WordSet W>
std::optional<W> parse_word(std::string_view text) {
  for (std::size_t i = 0; i < W::kWords.size(); ++i) {
    if (W::kWords[i] == text) return W{static_cast<decltype(W{}.value)>(i)};
  }
  return std::nullopt;
}

template <WordSet W>
std::string_view word_of(const W& word) {
  return W::kWords[static_cast<std::size_t>(word.value)];
}

template <WordSet W>
std::string expected_words_detail(std::string_view got) {
  std::string text = "`";
  text += got;
  text += "` is not one of:";
  for (std::string_view candidate : W::kWords) {
    text += ' ';
    text += candidate;
  }
  return text;
}

template <WordSet W>
struct ArgReader<W> {
  static Obtained<W> read(const core::json::Json& value) {
    if (!value.is_string()) return std::unexpected(core::json::JsonError{core::json::JsonErrorCode::wrong_type, ""}.message());
    const auto& text = value.get_ref<const std::string&>();
    auto parsed = parse_word<W>(text);
    if (!parsed) return std::unexpected(expected_words_detail<W>(text));
    return *parsed;
  }
};

// Reads a word member of a record, as core::json readers do.
template <WordSet W>
core::json::Result<W> read_word_member(const core::json::Json& value, std::string_view path) {
  if (!value.is_string()) return core::json::fail(core::json::JsonErrorCode::wrong_type, path);
  auto parsed = parse_word<W>(value.get_ref<const std::string&>());
  if (!parsed) return core::json::fail(core::json::JsonErrorCode::invalid_value, path);
  return *parsed;
}

}  // namespace velmora::bridge
