#pragma once
// Reading an enumeration of words: a JSON string holding one of the words
// exactly (letter case counts), or a JSON object whose single key is the word
// and whose value is null.

#include <cstddef>
#include <span>
#include <string_view>

#include "core/json.h"

namespace velmora::history::word_reader {

// The index of the word in `words`.
core::json::Result<std::size_t> read_word(const core::json::Json& value, std::string_view path,
                                          std::span<const std::string_view> words);

// For an enum whose enumerators follow the order of `words`.
template <class E, std::size_t N>
core::json::Result<E> read_enum(const core::json::Json& value, std::string_view path,
                                const std::string_view (&words)[N]) {
  auto index = read_word(value, path, std::span<const std::string_view>(words, N));
  if (!index) return std::unexpected(index.error());
  return static_cast<E>(*index);
}

}  // namespace velmora::history::word_reader
